/*
 * Runs action scripts, either attached to events or given as text, by walking a tree of statements
 * and evaluating their expressions. Control travels upwards in the state value: a list stops at
 * the first statement that leaves it other than normal and passes it on, until a loop absorbs a
 * break or continue or a return reaches the caller. The text of a return climbs with it in the
 * result. RunEvents reads that text as a number, while RunScriptText hands it back as it is.
 */
#include "model/actions.h"

#include <memory>

#include "expr/evaluate.h"
#include "model/access.h"
#include "model/condition.h"
#include "xml/text.h"

namespace ky {

namespace {

std::string Evaluate(TXMLObject* context, std::int32_t pluginContext, const std::string& expression,
                     std::int32_t extra) {
  std::string value;
  EvaluateText(AsContext(context), pluginContext, expression, value, extra, true);
  return value;
}

bool EvaluateTrue(TXMLObject* context, std::int32_t pluginContext, const std::string& expression,
                  std::int32_t extra) {
  return EvaluateBool(AsContext(context), pluginContext, expression, extra, true);
}

// A missing branch leaves result and state as the caller set them, so an "if" without "else" ends
// normally with an empty result.
void RunBranch(TkyActions* branch, TXMLObject* context, std::int32_t pluginContext, std::string& result,
               std::uint8_t& state, std::int32_t extra) {
  if (branch) branch->Execute(context, pluginContext, result, state, extra);
}

}  // namespace

void TkyActions::Execute(TXMLObject* context, std::int32_t pluginContext, std::string& result,
                         std::uint8_t& state, std::int32_t extra) {
  result.clear();
  state = ssNormal;
  for (int i = 0; i < Count(); ++i) {
    auto* statement = ItemAs<TkyActions>(i);
    // The condition is checked when the statement's turn comes, so earlier statements can
    // influence it.
    if (!statement || !CheckCondition(*statement)) continue;
    std::string local;
    statement->Execute(context, pluginContext, local, state, extra);
    if (state != ssNormal) {
      // Only a return hands its text up; after break or continue the result stays empty.
      if (state == ssReturn) result = std::move(local);
      return;
    }
  }
}

void TkyAction::Execute(TXMLObject* context, std::int32_t pluginContext, std::string& result, std::uint8_t& state,
                        std::int32_t extra) {
  result.clear();
  state = ssNormal;
  switch (Kind) {
    case akReturn:
      result = Evaluate(context, pluginContext, Expression, extra);
      state = ssReturn;
      break;
    case akIf:
      // The state of the branch is passed on untouched, which lets a break inside an "if" reach
      // the loop around it.
      RunBranch(EvaluateTrue(context, pluginContext, Expression, extra) ? IfThen.get() : IfElse.get(), context,
                pluginContext, result, state, extra);
      break;
    case akLoop:
      Evaluate(context, pluginContext, InitExpression, extra);
      // Starting at 5 with the condition "below 3", a pre-condition loop runs no pass and a
      // post-condition loop runs one. The post-condition is tested after LoopExpression and so
      // sees the advanced value.
      for (;;) {
        if (LoopType == ltPreCond && !EvaluateTrue(context, pluginContext, Expression, extra)) break;
        // The qualified call runs this action's children as a plain list; an unqualified one would
        // enter this override again and never end.
        TkyActions::Execute(context, pluginContext, result, state, extra);
        if (state == ssReturn) break;
        if (state == ssBreak) {
          // The break is used up here, so the statements after the loop still run.
          state = ssNormal;
          break;
        }
        state = ssNormal;  // a finished pass or continue
        Evaluate(context, pluginContext, LoopExpression, extra);
        if (LoopType == ltPostCond && !EvaluateTrue(context, pluginContext, Expression, extra)) break;
      }
      break;
    case akBreak:
      state = ssBreak;
      break;
    case akContinue:
      state = ssContinue;
      break;
    case akSwitch: {
      const std::string value = Evaluate(context, pluginContext, Expression, extra);
      for (int i = 0; i < Count(); ++i) {
        auto* item = ItemAs<TkyAction>(i);
        // Compared as exact text, so "1" does not match "01". The first match wins and later cases
        // are not evaluated.
        if (item && Evaluate(context, pluginContext, item->Expression, extra) == value) {
          // The switch does not absorb a break: one inside a case ends the case and goes on to the
          // enclosing loop.
          item->TkyActions::Execute(context, pluginContext, result, state, extra);
          return;
        }
      }
      RunBranch(IfElse.get(), context, pluginContext, result, state, extra);
      break;
    }
    case akCase:
      TkyActions::Execute(context, pluginContext, result, state, extra);
      break;
    default:  // akAction
      Evaluate(context, pluginContext, Expression, extra);
      break;
  }
}

std::int32_t RunEvents(TkyEvents* events, TXMLObject* context, std::int32_t pluginContext, bool toAll,
                       TkyEventWhenHandle whenHandle, const std::string& eventID) {
  std::int32_t answer = 0;
  if (!events) return answer;
  for (int i = 0; i < events->Count(); ++i) {
    TkyEvent* event = events->Item(i);
    if (!event || event->WhenHandle != whenHandle || !xmltext::SameText(event->EventID, eventID) ||
        !CheckCondition(*event))
      continue;
    std::string text;
    std::uint8_t state = ssNormal;
    event->Execute(context, pluginContext, text, state, 0);
    // An event that ends without a return, or returns text that is no number, answers 0.
    answer = xmltext::StrToInt32Def(text, 0);
    // With answers 5 and then 0, toAll runs both and gives 0, the last one; otherwise the first
    // event ends the round with 5.
    if (!toAll && answer != 0) break;
  }
  return answer;
}

// Ignores WhenHandle and conditions, so true does not promise that RunEvents will run anything.
bool HasEvents(const TkyEvents* events, const std::string& eventID) {
  if (!events) return false;
  for (int i = 0; i < events->Count(); ++i) {
    const TkyEvent* event = events->Item(i);
    if (event && xmltext::SameText(event->EventID, eventID)) return true;
  }
  return false;
}

void RunScriptText(TXMLObject* context, std::int32_t pluginContext, const std::string& text, std::string& result,
                   std::int32_t extra) {
  // Cleared before loading, so no old text remains if the load raises.
  result.clear();
  auto actions = TkyActions::Create(nullptr);
  actions->LoadFromString(text, "actions");
  std::uint8_t state = ssNormal;
  actions->Execute(context, pluginContext, result, state, extra);
}

}  // namespace ky
