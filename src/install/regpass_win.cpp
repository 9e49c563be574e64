/*
 * Writes or removes a component's registry values in list order. For an item whose condition
 * holds, the texts are expanded in the component's scope, an item event lets plug-ins veto it, and
 * the change then goes through TInstallChanges under the component's ID. A failed write ends the
 * pass and, through ForEachComponent, the walk over the components.
 */
#include "install/regpass.h"

#include "install/changes.h"
#include "install/passcommon.h"
#include "model/condition.h"
#include "model/database.h"
#include "model/item_classes.h"

namespace ky {

namespace {

// The registry type a value item writes.
uint32_t RegTypeOf(TkyRegType type) {
  switch (type) {
    case TkyRegType::int_: return kRegDword;
    case TkyRegType::bin: return kRegBinary;
    case TkyRegType::mstr: return kRegMultiSz;
    case TkyRegType::str: break;
  }
  return kRegSz;  // never REG_EXPAND_SZ: the text is stored as written
}

}  // namespace

bool AddRegPass(TPassContext& ctx, TkyComponent& component) {
  TkyRegistry* items = component.Registry.get();
  TInstallChanges changes(ctx.Actions);
  for (int i = 0; i < items->Count(); ++i) {
    auto& item = *items->ItemAs<TkyReg>(i);
    // Counted before the condition is checked, so items that are skipped still advance the
    // progress.
    ctx.Host.AddProgressUnit();
    if (!CheckCondition(item)) {
      ctx.Host.Progress(ctx.Host.EngineString(5), "");
      continue;
    }
    std::string key = ExpandIn(component, item.Key), param = ExpandIn(component, item.Param),
                value = ExpandIn(component, item.Value);
    ctx.Host.Progress(ctx.Host.EngineString(5), key);
    TItemEvent event(ctx.Host, {kPassRegistry, key, param, value, static_cast<int32_t>(item.ParamType),
                                static_cast<int32_t>(item.Action)});
    // A veto leaves the registry untouched; the event's destructor frees the block on every way
    // out of the loop body.
    if (event.Vetoed()) continue;

    // Expanded again because an event handler may have changed variables that the texts refer to.
    key = ExpandIn(component, item.Key);
    param = ExpandIn(component, item.Param);
    value = ExpandIn(component, item.Value);
    const bool existed = changes.RegValueExists(key, param);
    // With a value name only that value is deleted; with an empty one the whole key is.
    if (item.Action == TkyInstallAction::remove) {
      // Removals are not logged; a rollback gives them back.
      if (!param.empty())
        changes.DeleteRegValue(key, param, component.ID());
      else
        changes.DeleteRegKey(key, component.ID());
    } else {
      if (existed && item.Flags.Has(TkyFlag::dont_overwrite)) continue;
      if (!changes.WriteRegValue(key, param, RegTypeOf(item.ParamType), value, !item.Flags.Has(TkyFlag::dont_log),
                                 component.ID())) {
        ctx.Host.Error("Error changing registry data.");
        return false;
      }
    }
    event.After();
  }
  return true;
}

bool AddRegPassAll(TPassContext& ctx) {
  return ForEachComponent(ctx, [&](TkyComponent& c) { return AddRegPass(ctx, c); });
}

}  // namespace ky
