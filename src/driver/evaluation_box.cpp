#include "driver/evaluation_box.h"

#include "expr/ky_evaluator.h"
#include "ui/msgbox.h"

namespace ky {

void ConnectEvaluationErrorBox(TkyEvaluator& evaluator) {
  evaluator.ErrorReporter = [](const std::string& caption, const std::string& message) {
    ErrorBoxWithCaption(caption, message);
  };
}

}  // namespace ky
