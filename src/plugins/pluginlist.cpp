/*
 * Brings a package's plug-in libraries into the process and takes them out again.
 * LoadPackagePlugins finds a library for each element. LoadPlugin loads it, looks up two exports,
 * asks for its description, matches it to an element and checks the condition; only then does it
 * join the list and receive its startup information and first events. A step that fails or refuses
 * unloads the library and removes its record if already listed. The two exports are called through
 * CallGuarded, events through the host.
 */
#include "plugins/pluginlist.h"

#include <cstring>

#include "model/access.h"
#include "plugins/buildblock.h"
#include "plugins/host.h"
#include "plugins/startupinfo.h"

namespace ky {

namespace {

// The length is bounded because a name that fills the whole field has no terminating zero.
std::string FixedText(const char* field) { return std::string(field, strnlen(field, KY_PLUGIN_NAME_SIZE)); }

// CallGuarded passes on a single pointer, so the export and its argument travel together in a
// struct.
struct InfoCall {
  TGetPluginInfoProc proc;
  TPluginInfo* info;
};
void InvokeGetPluginInfo(void* arg) {
  auto* call = static_cast<InfoCall*>(arg);
  call->proc(call->info);
}

struct StartupCall {
  TSetStartupInfoProc proc;
  const TStartupInfo* info;
};
void InvokeSetStartupInfo(void* arg) {
  auto* call = static_cast<StartupCall*>(arg);
  call->proc(call->info);
}

}  // namespace

std::string TPlugin::Name() const { return FixedText(Info.Name); }
std::string TPlugin::Title() const { return FixedText(Info.Title); }

bool TPluginList::LoadPackagePlugins(TkyPackage& package) {
  if (!package.Plugins) return true;
  const std::string base = package.TempPath + "plugins";
  for (int i = 0; i < package.Plugins->Count(); ++i) {
    TkyPlugin* element = package.Plugins->Item(i);
    bool ok = false;
    // A DebugDll path replaces the folder search entirely; there is no fallback to the package's
    // own libraries.
    if (!element->DebugDll.empty()) {
      ok = LoadPlugin(package, element->DebugDll);
    } else {
      // The element's index names its folder: with TempPath "C:\T\", element 2 uses
      // "C:\T\plugins\2\". The final backslash matters because the Windows search appends "*.dll"
      // directly.
      const std::string folder = base + "\\" + std::to_string(i) + "\\";
      for (const std::string& library : host_.Platform().FindLibraries(folder))
        if ((ok = LoadPlugin(package, library))) break;
    }
    if (!ok) {
      intptr_t owner = host_.ActiveWindow();
      if (host_.Platform().ErrorBox)
        host_.Platform().ErrorBox("Error", "Cannot load \"" + element->ID + "\" plug-in.", owner);
      // Plug-ins loaded for earlier elements stay in the list.
      return false;
    }
  }
  return true;
}

bool TPluginList::LoadPlugin(TkyPackage& package, const std::string& path) {
  THostPlatform& platform = host_.Platform();
  void* module = platform.LoadLibrary(path);
  if (!module) return false;
  auto plugin = std::make_unique<TPlugin>();
  plugin->FileName = path;
  plugin->Handle = module;
  plugin->Package = &package;
  // Numbers start at 1, which leaves 0 free to mean the main package in PackageOf.
  plugin->ID = static_cast<int32_t>(items_.size()) + 1;
  plugin->Serial = ++lastSerial_;

  plugin->GetPluginInfoProc = reinterpret_cast<TGetPluginInfoProc>(platform.GetExport(module, KY_GETPLUGININFO_EXPORT));
  plugin->SetStartupInfoProc =
      reinterpret_cast<TSetStartupInfoProc>(platform.GetExport(module, KY_SETSTARTUPINFO_EXPORT));
  if (!plugin->GetPluginInfoProc || !plugin->SetStartupInfoProc) {
    FreeLibrary(*plugin);
    return false;
  }

  // Fields the plug-in leaves alone read as zero or null afterwards.
  std::memset(&plugin->Info, 0, sizeof plugin->Info);
  plugin->Info.InterfaceVersion = KY_INTERFACE_VERSION;
  InfoCall info{plugin->GetPluginInfoProc, &plugin->Info};
  // A library that raises while describing itself is no usable plug-in.
  if (!platform.CallGuarded(InvokeGetPluginInfo, &info) ||
      static_cast<int32_t>(plugin->Info.RequiredEngineVersion) > KY_ENGINE_VERSION) {
    FreeLibrary(*plugin);
    return false;
  }

  // The name the library reports must be the ID of an element in this package.
  auto* element = package.Plugins ? dynamic_cast<TkyPlugin*>(package.Plugins->FindByID(plugin->Name())) : nullptr;
  if (!element) {
    FreeLibrary(*plugin);
    return false;
  }
  plugin->Config = element->Config.get();
  plugin->CustomConfig = element->CustomConfig.get();
  bool wanted;
  try {
    wanted = CheckCondition(*element);
  } catch (...) {  // an evaluation error (already shown): nothing of the library is kept
    FreeLibrary(*plugin);
    throw;
  }
  if (!wanted) {
    FreeLibrary(*plugin);
    return true;  // the plug-in exists but is not used
  }

  // The record joins the list before the plug-in's startup call, so its number can already be
  // looked up during that call. The raw pointer stays valid because the record itself does not
  // move.
  TPlugin* added = plugin.get();
  items_.push_back(std::move(plugin));
  shared_.store(items_.size());
  TStartupInfo startup = StartupInfoFor(added->ID);
  StartupCall start{added->SetStartupInfoProc, &startup};
  if (!platform.CallGuarded(InvokeSetStartupInfo, &start)) {
    FreeLibrary(*added);
    Remove(added);
    return false;
  }

  // A nonzero answer is a refusal, yet the result is true, so LoadPackagePlugins neither tries
  // another library nor shows the error box.
  if (host_.SendToPlugin(*added, EV_LOAD, 0, 0, false) != 0) {
    FreeLibrary(*added);
    Remove(added);
    return true;
  }
  std::string language =
      host_.Database() ? GetVariable(host_.Database(), "LangID", "ENU") : std::string("ENU");
  host_.SendToPlugin(*added, EV_LANGUAGECHANGED, BuildBlock(host_.Blocks(), {language}), 0, true);
  return true;
}

void TPluginList::Unload(size_t index) {
  TPlugin* plugin = Item(index);
  if (!plugin) return;
  // Sent while the library is still loaded, since the event procedure lives in it.
  host_.SendToPlugin(*plugin, EV_UNLOAD, 0, 0, false);
  FreeLibrary(*plugin);
  Remove(plugin);
}

void TPluginList::UnloadAll() {
  while (!items_.empty()) Unload(items_.size() - 1);
}

TPlugin* TPluginList::FindPluginByID(int32_t id) const {
  for (const auto& plugin : items_)
    if (plugin->ID == id) return plugin.get();
  return nullptr;
}

TkyPackage* TPluginList::PackageOf(int32_t id) const {
  if (TPlugin* plugin = FindPluginByID(id)) return plugin->Package;
  TkyMainDatabase* database = host_.Database();
  if (!database || !database->Packages || database->Packages->Count() == 0) return nullptr;
  return database->Packages->Item(0);
}

void TPluginList::FreeLibrary(TPlugin& plugin) {
  if (plugin.Handle) host_.Platform().FreeLibrary(plugin.Handle);
  // Cleared so that a second call does not release the module again.
  plugin.Handle = nullptr;
}

void TPluginList::Remove(const TPlugin* plugin) {
  for (auto it = items_.begin(); it != items_.end(); ++it)
    if (it->get() == plugin) {
      items_.erase(it);
      shared_.store(items_.size());
      return;
    }
}

}  // namespace ky
