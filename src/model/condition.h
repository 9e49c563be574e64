// Objects and lists with a Condition, the condition cache and its lock, and the base of
// installation items.
//
// CheckCondition evaluates a Condition as a Boolean expression in the context the object's
// owner chain gives (ContextOf). Without a lock it evaluates at every call; while a lock is
// held (LockConditions(true) ... LockConditions(false)) it evaluates at most once and answers
// the cached result afterwards. Until the driver switches conditions on, everything holds.
#pragma once

#include <cstdint>
#include <string>

#include "model/enums.h"
#include "xml/object_list.h"

namespace ky {

// The three unpublished cache fields every condition object and list carries.
struct TkyConditionCache {
  bool Cached = false;
  bool Result = false;
  std::int32_t LockCount = 0;

  // With `lock`: a first lock drops the cached result, then the count goes up; without: down.
  void Lock(bool lock);
};

class TkyConditionObject : public TXMLObject {
  KY_XML_CLASS(TkyConditionObject, TXMLObject)

  std::string Condition;
  TkyConditionCache ConditionCache;

  virtual void LockConditions(bool lock) { ConditionCache.Lock(lock); }
};

class TkyConditionObjectList : public TXMLObjectList {
  KY_XML_CLASS(TkyConditionObjectList, TXMLObjectList)

  std::string Condition;
  TkyConditionCache ConditionCache;

  // Its own cache, then every item that is a condition object or a condition list.
  virtual void LockConditions(bool lock);
};

// Base of installation items and variables.
class TkyInstallationItem : public TkyConditionObject {
  KY_XML_CLASS(TkyInstallationItem, TkyConditionObject)

  std::string ID;
  TkyFlags Flags;
  TkyInstallAction Action = TkyInstallAction::add;
};

// True when conditions are off (ConditionsEnabled of the object's main database, or of the
// run's main database for an object outside any), the Condition is empty or no evaluator is
// connected;
// otherwise the Condition's Boolean value (cached while a lock is held). Evaluation errors
// pass (through the engine's evaluation entry: shown once, then the silent abort).
bool CheckCondition(TkyConditionObject& object);
bool CheckCondition(TkyConditionObjectList& list);
// Either of the above for a condition object or list; true for anything else and for none.
bool CheckConditionOf(TXMLObject* object);
// LockConditions of a condition object or list; nothing for anything else.
void LockConditionsOf(TXMLObject* object, bool lock);

// Holds a condition lock on an object or list for its lifetime.
class TkyConditionLock {
public:
  explicit TkyConditionLock(TXMLObject* object) : object_(object) { LockConditionsOf(object_, true); }
  ~TkyConditionLock() { LockConditionsOf(object_, false); }
  TkyConditionLock(const TkyConditionLock&) = delete;
  TkyConditionLock& operator=(const TkyConditionLock&) = delete;

private:
  TXMLObject* object_;
};

}  // namespace ky
