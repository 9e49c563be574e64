/*
 * Publishes the fields of features, install types and launch conditions to the XML layer and
 * carries a condition lock down the feature tree.
 */
#include "model/feature_classes.h"

namespace ky {

KY_XML_PROPERTIES(TkyFeature) {
  return {
      KY_PROP(ID),       KY_PROP(Name),     KY_PROP(Description), KY_PROP(Required), KY_PROP(Enabled2),
      KY_PROP(Features), KY_PROP(Depends),  KY_PROP(Excepts),     KY_PROP(Components),
  };
}

// Sub-features hang in a member, which the inherited lock does not reach. The Features list locks
// its items and so calls this again for each child, down to the leaves. Depends and Excepts only
// hold references and stay unlocked.
void TkyFeature::LockConditions(bool lock) {
  TkyConditionObject::LockConditions(lock);
  if (Features) Features->LockConditions(lock);
}

KY_XML_PROPERTIES(TkyFeatures) { return {ItemElement<TkyFeature>("feature")}; }

KY_XML_PROPERTIES(TkyInstallType) {
  return {
      KY_PROP(ID), KY_PROP(Name), KY_PROP(Description), KY_PROP(Default), KY_PROP(Custom), KY_PROP(Features),
  };
}
KY_XML_PROPERTIES(TkyInstallTypes) { return {ItemElement<TkyInstallType>("installtype")}; }

KY_XML_PROPERTIES(TkyLaunchCondition) { return {KY_PROP(Msg)}; }
KY_XML_PROPERTIES(TkyLaunchConditions) { return {ItemElement<TkyLaunchCondition>("launchcondition")}; }

}  // namespace ky
