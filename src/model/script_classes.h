// Event scripts: statement lists, statements and events: declarations and XML form. Every
// statement is also a list of nested statements (its body); its kind comes from its element
// name ("action", "return", "if", "loop", "break", "continue", "switch", "case"), and an
// "if" or "switch" keeps its branches in the child elements "then" and "else". Running
// scripts lives elsewhere.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/condition.h"

namespace ky {

// A statement list: every element is a statement; items are written as "action" and renamed
// by the statement itself.
class TkyActions : public TkyConditionObjectList {
  KY_XML_CLASS(TkyActions, TkyConditionObjectList)

  const TXMLClass* ItemClass(const std::string& elementName) const override;
  std::string ItemTagName(const TXMLClass& itemClass) const override;

  // Runs the statements in order (model/actions.h): `context` is the main database or a
  // package, `state` ends 0 (normal), 1 (return: `result` holds the value), 2 (break) or
  // 3 (continue); `extra` goes to the evaluator.
  virtual void Execute(TXMLObject* context, std::int32_t pluginContext, std::string& result,
                       std::uint8_t& state, std::int32_t extra);
};

// Statement kinds, indexes into kActionKindNames.
enum TkyActionKind : std::uint8_t {
  akAction, akReturn, akIf, akLoop, akBreak, akContinue, akSwitch, akCase,
};
inline constexpr const char* kActionKindNames[] = {"action", "return", "if",     "loop",
                                                   "break",  "continue", "switch", "case"};

class TkyAction : public TkyActions {
  KY_XML_CLASS(TkyAction, TkyActions)

  std::string Expression;
  std::string InitExpression;  // loop: once before the loop
  std::string LoopExpression;  // loop: after every pass
  TkyLoopType LoopType = ltPreCond;
  std::unique_ptr<TkyActions> IfThen;  // element "then"
  std::unique_ptr<TkyActions> IfElse;  // element "else"

  std::uint8_t Kind = akAction;  // unpublished, from the element name

  // A switch takes only "case" items; "then" and "else" are the branches, never items.
  const TXMLClass* ItemClass(const std::string& elementName) const override;
  void BeforeRead(const TXMLTag& tag) override;
  void BeforeWrite(TXMLTag& tag) const override;
  // Runs this one statement by its Kind (model/actions.h).
  void Execute(TXMLObject* context, std::int32_t pluginContext, std::string& result, std::uint8_t& state,
               std::int32_t extra) override;
};

class TkyEvent : public TkyActions {
  KY_XML_CLASS(TkyEvent, TkyActions)

  std::string Name;     // descriptive only
  std::string EventID;  // engine event name such as "EV_LOAD" (compared ignoring case)
  TkyEventWhenHandle WhenHandle = TkyEventWhenHandle::after_plugins;
};

class TkyEvents : public TXMLObjectList {
  KY_XML_CLASS(TkyEvents, TXMLObjectList)

  TkyEvent* Item(int index) const { return ItemAs<TkyEvent>(index); }
};

}  // namespace ky
