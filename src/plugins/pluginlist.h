// The loaded interface plug-ins, in load order: finding a package's libraries, describing and
// matching them with their "plugin" elements, starting them and unloading them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kyplugin.h"
#include "model/database.h"
#include "plugins/hostplatform.h"

namespace ky {

class TPluginHost;

// One loaded plug-in.
struct TPlugin {
  TGetPluginInfoProc GetPluginInfoProc = nullptr;
  TSetStartupInfoProc SetStartupInfoProc = nullptr;
  std::string FileName;  // the path the library was loaded from
  void* Handle = nullptr;  // the module
  TPluginInfo Info{};
  TkyPluginSimpleConfig* Config = nullptr;  // of the matching element; may be none
  TXMLTag* CustomConfig = nullptr;          // of the matching element; may be none
  int32_t ID = 0;  // the plug-in number; a refused or unloaded plug-in's number is given again
  uint32_t Serial = 0;  // never given twice in a process: owns the functions the plug-in registers
  TkyPackage* Package = nullptr;

  TEventProc EventProc() const { return Info.EventProc; }
  std::string Name() const;   // Info.Name
  std::string Title() const;  // Info.Title
};

class TPluginList {
public:
  explicit TPluginList(TPluginHost& host) : host_(host) {}
  TPluginList(const TPluginList&) = delete;
  TPluginList& operator=(const TPluginList&) = delete;
  // Frees the remaining plug-in records; their libraries stay loaded (UnloadAll unloads).
  ~TPluginList() = default;

  // Loads a plug-in for every "plugin" element of the package; false (after the "Cannot load"
  // box) at the first element no library serves.
  bool LoadPackagePlugins(TkyPackage& package);
  // True when the library is a plug-in of this package that was recognised: started, or
  // skipped because its element's condition is false or it refused EV_LOAD.
  bool LoadPlugin(TkyPackage& package, const std::string& path);
  // EV_UNLOAD to the plug-in alone, then its library is unloaded and it leaves the list.
  void Unload(size_t index);
  // Unload from the last loaded plug-in to the first.
  void UnloadAll();

  TPlugin* FindPluginByID(int32_t id) const;
  // The plug-in's package; the main package for 0 and for numbers no loaded plug-in has.
  TkyPackage* PackageOf(int32_t id) const;

  size_t Count() const { return items_.size(); }
  // Count() as another thread may read it while the main thread loads or unloads.
  size_t SharedCount() const { return shared_.load(); }
  TPlugin* Item(size_t index) const { return index < items_.size() ? items_[index].get() : nullptr; }

private:
  void FreeLibrary(TPlugin& plugin);
  void Remove(const TPlugin* plugin);

  TPluginHost& host_;
  std::vector<std::unique_ptr<TPlugin>> items_;
  std::atomic<size_t> shared_{0};
  uint32_t lastSerial_ = 0;
};

}  // namespace ky
