/*
 * Walks the components for the item passes and expands item texts in a component's scope: its
 * context object, or the main database when it has none.
 */
#include "install/passcommon.h"

#include "expr/substitute.h"
#include "model/access.h"
#include "model/database.h"
#include "model/item_classes.h"

namespace ky {

bool ForEachComponent(TPassContext& ctx, const std::function<bool(TkyComponent&)>& pass) {
  TkyComponents* components = ctx.Db->Components.get();
  for (int i = 0; i < components->Count(); ++i) {
    if (!pass(*components->Item(i))) return false;
    // Checked after the pass, so the current component is finished; the result stays true, since a
    // stop is no failure.
    if (ctx.Host.StopFlag()) break;
  }
  return true;
}

std::string ExpandIn(TkyComponent& component, const std::string& text) {
  TXMLObject* scope = ContextOf(&component);
  if (!scope) scope = MainDatabaseOf(&component);
  return ParseTextDefault(AsContext(scope), 0, text);
}

}  // namespace ky
