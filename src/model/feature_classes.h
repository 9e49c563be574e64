// The feature tree, install types and launch conditions: declarations and XML form. The
// state rules (enabling, exclusions, dependencies, install types, sizes) live elsewhere.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/condition.h"
#include "model/item_classes.h"

namespace ky {

class TkyFeatures;

class TkyFeature : public TkyConditionObject {
  KY_XML_CLASS(TkyFeature, TkyConditionObject)

  std::string ID;
  std::string Name;
  std::string Description;
  bool Required = false;  // a state change cannot switch it off
  bool Enabled2 = false;  // persisted copy of "state is 1"

  std::unique_ptr<TkyFeatures> Features;      // sub-features
  std::unique_ptr<TkyFeatures> Depends;       // references (ID only)
  std::unique_ptr<TkyFeatures> Excepts;       // references (ID only)
  std::unique_ptr<TkyComponents> Components;  // references (ID only)

  // Unpublished state: 0 disabled, 1 enabled, 2 partially enabled (Enabled and Partial).
  bool Enabled = false;
  bool Partial = false;

  // Locks its own cache and its whole subtree.
  void LockConditions(bool lock) override;
};

class TkyFeatures : public TkyConditionObjectList {
  KY_XML_CLASS(TkyFeatures, TkyConditionObjectList)

  TkyFeature* Item(int index) const { return ItemAs<TkyFeature>(index); }
};

class TkyInstallType : public TkyConditionObject {
  KY_XML_CLASS(TkyInstallType, TkyConditionObject)

  std::string ID;
  std::string Name;
  std::string Description;
  bool Default = false;  // candidate for the initial selection
  bool Custom = false;   // the user chooses the features
  std::unique_ptr<TkyFeatures> Features;  // references (ID only)
};

class TkyInstallTypes : public TXMLObjectList {
  KY_XML_CLASS(TkyInstallTypes, TXMLObjectList)

  TkyInstallType* Item(int index) const { return ItemAs<TkyInstallType>(index); }
  TkyInstallType* Active = nullptr;  // the type last made active (not owned, not persisted)
};

class TkyLaunchCondition : public TkyConditionObject {
  KY_XML_CLASS(TkyLaunchCondition, TkyConditionObject)

  std::string Msg;  // shown (substituted) when the condition is false
};

class TkyLaunchConditions : public TXMLObjectList {
  KY_XML_CLASS(TkyLaunchConditions, TXMLObjectList)

  TkyLaunchCondition* Item(int index) const { return ItemAs<TkyLaunchCondition>(index); }
};

}  // namespace ky
