/*
 * Installs an error reporter that holds `boxes` by reference, so they must outlive its last call.
 */
#include "driver/evaluation_box.h"

#include "expr/ky_evaluator.h"
#include "ui/msgbox.h"

namespace ky {

void ConnectEvaluationErrorBox(TkyEvaluator& evaluator, const TMessageBoxes& boxes) {
  evaluator.ErrorReporter = [&boxes](const std::string& caption, const std::string& message) {
    boxes.ErrorWithCaption(caption, message);
  };
}

}  // namespace ky
