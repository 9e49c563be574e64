// Windows only: connects the engine's evaluator to the error box, so that an expression
// error is shown once in a box captioned "Expression evaluation error" (over the active
// plug-in window, error icon) and then ends the operation silently. The driver calls it once
// when it creates the evaluator.
#pragma once

namespace ky {

class TkyEvaluator;
class TMessageBoxes;

// The boxes (the run's, which outlive the evaluator) give the box its owner and style.
void ConnectEvaluationErrorBox(TkyEvaluator& evaluator, const TMessageBoxes& boxes);

}  // namespace ky
