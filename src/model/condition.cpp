/*
 * Decides whether an object or list applies by evaluating its condition text, and remembers the
 * answer while a lock is held. The public checks end in one Evaluate, which reaches the main
 * database and the evaluator through the context of the owner chain. Locks are counted, so a lock
 * needs one matching unlock.
 */
#include "model/condition.h"

#include "expr/evaluate.h"
#include "model/access.h"
#include "model/database.h"

namespace ky {

namespace {

bool Evaluate(TXMLObject& object, const std::string& condition, TkyConditionCache& cache) {
  if (condition.empty()) return true;
  TkyContext* context = AsContext(ContextOf(&object));
  if (!context) return true;  // an object of no database
  auto* main = dynamic_cast<TkyMainDatabase*>(&context->MainDatabase());
  if (!main || !main->ConditionsEnabled) return true;
  // An answer computed outside a lock is stored too but not reused: reading it needs LockCount
  // above 0, and the first lock clears Cached.
  if (cache.LockCount > 0 && cache.Cached) return cache.Result;
  if (!context->Evaluator()) return true;
  cache.Result = EvaluateBool(context, 0, condition, 0, true);
  // Set after the evaluation, so one that raises leaves nothing cached.
  cache.Cached = true;
  return cache.Result;
}

}  // namespace

void TkyConditionCache::Lock(bool lock) {
  if (lock) {
    if (LockCount == 0) Cached = false;
    ++LockCount;
  } else {
    --LockCount;
  }
}

KY_XML_PROPERTIES(TkyConditionObject) { return {KY_PROP(Condition)}; }
KY_XML_PROPERTIES(TkyConditionObjectList) { return {KY_PROP(Condition)}; }
KY_XML_PROPERTIES(TkyInstallationItem) {
  return {
      KY_PROP(ID),
      KY_PROP(Flags, kFlagNames),
      KY_PROP(Action, kInstallActionNames),
  };
}

// Lock and unlock must walk the same items. One added in between would go from 0 to -1 on unlock,
// and its next lock would only reach 0, which caches nothing.
void TkyConditionObjectList::LockConditions(bool lock) {
  ConditionCache.Lock(lock);
  for (const auto& item : items_) {
    if (auto* object = dynamic_cast<TkyConditionObject*>(item.get()))
      object->LockConditions(lock);
    else if (auto* list = dynamic_cast<TkyConditionObjectList*>(item.get()))
      list->LockConditions(lock);
  }
}

bool CheckCondition(TkyConditionObject& object) {
  return Evaluate(object, object.Condition, object.ConditionCache);
}

bool CheckCondition(TkyConditionObjectList& list) { return Evaluate(list, list.Condition, list.ConditionCache); }

bool CheckConditionOf(TXMLObject* object) {
  if (auto* o = dynamic_cast<TkyConditionObject*>(object)) return CheckCondition(*o);
  if (auto* l = dynamic_cast<TkyConditionObjectList*>(object)) return CheckCondition(*l);
  return true;
}

void LockConditionsOf(TXMLObject* object, bool lock) {
  if (auto* o = dynamic_cast<TkyConditionObject*>(object))
    o->LockConditions(lock);
  else if (auto* l = dynamic_cast<TkyConditionObjectList*>(object))
    l->LockConditions(lock);
}

}  // namespace ky
