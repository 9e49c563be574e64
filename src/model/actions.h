// Running event scripts: statement lists, the eight statement kinds, the scripts of one
// engine event and scripts handed over as XML text.
//
// Every expression of a statement is evaluated with the engine's evaluation entries in the
// context passed in (operands substituted); an evaluation error shows its box once and ends
// the script, and the operation that ran it, with the silent abort (EAbort). A statement's
// own condition is checked in the context its owner chain gives (the main database for the
// project's events and for scripts run from text) and, when false, the statement is skipped
// without evaluating anything of it.
//
//   action    evaluates Expression (the value is discarded)
//   return    evaluates Expression into the result; the scripts stop (state 1)
//   if        runs IfThen when Expression is true, else IfElse
//   loop      InitExpression once; then passes over the body with Expression tested before
//             (precond) or after (postcond) each pass and LoopExpression after each pass;
//             break ends the loop, continue ends the pass, return ends everything
//   break     state 2: ends the innermost loop (outside a loop, the whole script)
//   continue  state 3: ends the pass of the innermost loop
//   switch    runs the body of the first case whose Expression equals its value exactly
//             (case conditions are not checked), else IfElse
//   case      runs its body
#pragma once

#include <cstdint>
#include <string>

#include "model/script_classes.h"

namespace ky {

// The control value of a running script.
enum TkyScriptState : std::uint8_t { ssNormal = 0, ssReturn = 1, ssBreak = 2, ssContinue = 3 };

// Runs the scripts of the event `eventID` (compared ignoring case) whose WhenHandle equals
// `whenHandle` and whose condition holds, in list order, each with Execute(context,
// pluginContext, text, state, 0). The answer is the last script's returned text as an
// integer (0 when it returned nothing or no integer). Unless `toAll`, the first non-zero
// answer ends the run. `context` is the main database or a package; `events` may be none.
std::int32_t RunEvents(TkyEvents* events, TXMLObject* context, std::int32_t pluginContext, bool toAll,
                       TkyEventWhenHandle whenHandle, const std::string& eventID);
// True when `events` holds a script of `eventID` (compared ignoring case), whatever its
// condition and moment: a send of the event with no plug-in loaded can then do nothing.
bool HasEvents(const TkyEvents* events, const std::string& eventID);

// Reads a statement list from `text` (root element "actions"; another root gives an empty
// list), runs it and discards it; `result` receives what a return statement gave. Malformed
// XML raises the parser's error before anything runs.
void RunScriptText(TXMLObject* context, std::int32_t pluginContext, const std::string& text, std::string& result,
                   std::int32_t extra);

}  // namespace ky
