#include "driver/packages.h"

#include <chrono>
#include <thread>

#include "driver/engine.h"
#include "driver/envprobe.h"
#include "driver/language.h"
#include "expr/substitute.h"
#include "kyplugin.h"
#include "model/access.h"
#include "model/database.h"
#include "package/container.h"
#include "package/password.h"
#include "package/prepare.h"
#include "package/unpackdll/win_file_layer.h"
#include "package/unpacker.h"
#include "plugins/events.h"
#include "sys/fileinfo.h"
#include "sys/fileutils.h"
#include "sys/handles.h"
#include "ui/msgbox.h"
#include "driver/prepwindows.h"
#include "xml/tag.h"

namespace ky {
namespace {

const TUnpackLibrary* UnpackLibrary(TExtractorLibrary& library, const std::string& workFolder) {
  if (!library.module) {
    library.module.reset(LoadLibraryA((workFolder + "unpack.dll").c_str()));
    if (!library.module) return nullptr;
    HMODULE module = library.module.get();
    auto entry = [module](const char* name) { return reinterpret_cast<void*>(GetProcAddress(module, name)); };
    library.entries.Open = reinterpret_cast<TUnpackOpenProc>(entry("Open"));
    library.entries.Enumerate = reinterpret_cast<TUnpackEnumerateProc>(entry("Enumerate"));
    library.entries.Close = reinterpret_cast<TUnpackCloseProc>(entry("Close"));
  }
  return &library.entries;
}

}  // namespace

const TUnpackLibrary* RunUnpackLibrary(TEngine& engine) { return UnpackLibrary(engine.extractor, engine.workFolder); }

void ReleaseUnpackLibrary(TExtractorLibrary& library) {
  library.module.reset();
  library.entries = TUnpackLibrary{};
}

bool LocatePackageFile(TPluginHost& host, const std::string& name, std::string& folder) {
  folder = NormalPath(folder);
  while (!FileExists(folder + name)) {
    if (!AskForPackage(host, name, folder)) return false;  // aborted
    folder = NormalPath(folder);
  }
  return true;
}

bool CopyRuntime(const std::string& setupFile, const std::string& target, uint64_t length) {
  WinHandle src(CreateFileA(setupFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!src) return false;
  std::string data(static_cast<size_t>(length), '\0');
  DWORD got = 0;
  if (length && (!ReadFile(src.get(), data.data(), static_cast<DWORD>(length), &got, nullptr) || got != length))
    return false;
  WinHandle dst(CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!dst) return false;
  DWORD written = 0;
  return length == 0 || (WriteFile(dst.get(), data.data(), static_cast<DWORD>(length), &written, nullptr) &&
                         written == length);
}

bool OpenPackage(TEngine& engine, TkyPackage* package) {
  const std::string name = ExtractFileName(package->FullFileName);
  std::string folder = ExtractFilePath(package->FullFileName);
  if (!LocatePackageFile(engine.host, name, folder)) {
    ErrorBoxWithCaption("File not found", FormatMessageText(ParseTextDefault(package, 0, EngineString(22)), {name}));
    return false;
  }
  package->FullFileName = NormalPath(folder) + name;
  package->FileName = ChangeFileExt(name, "");

  const TContainerInfo info = ReadContainer(WinFileLayer(), package->FullFileName, package->Main);
  if (info.Status == TContainerStatus::Ok) {
    package->PresetupSize = info.Trailer.PresetupSize;
    package->DataSize = info.Trailer.DataSize;
    package->Flags = info.Trailer.Flags;
    if (info.Extra > 0) {
      try {
        package->ExtraVariables->LoadFromString(info.ExtraText, "variables");
      } catch (...) {
        // a damaged variables document is ignored
      }
    }
  }
  if (info.Status != TContainerStatus::Ok || FileSize(package->FullFileName) !=
                                                 static_cast<int64_t>(info.Trailer.ContainerSize + info.Extra)) {
    ErrorBoxWithCaption("Invalid package", "Invalid package size!\r\rPackage \"" + package->FullFileName +
                                               "\" has been corrupted, installation impossible.");
    return false;
  }
  if (package->Main && !CopyRuntime(engine.setupFile, engine.workFolder + "Resume.exe", info.RuntimeLength)) {
    ErrorBoxWithCaption("Error", "Cannot prepare for resuming.");
    return false;
  }
  package->TempPath = NormalPath(engine.workFolder + package->FileName);
  return true;
}

bool PreparePackages(TEngine& engine, TkyMainDatabase* db) {
  // Closes the splash and the pre-setup window however this ends, after the splash's time.
  const TPreparationWindows windows(engine.mainWindow, LayeredWindowEntry());
  int64_t total = 0;
  for (int i = 0; i < db->Packages->Count(); ++i)
    if (!db->Packages->Item(i)->Prepared) total += db->Packages->Item(i)->PresetupSize;
  if (!EnoughFreeSpace(FreeSpaceKB(engine.workFolder), total)) {
    ErrorBoxWithCaption("Error", "Insufficient free disk space.");
    return false;
  }
  TPrepareState state;
  state.Total = total;
  windows.Connect(state);
  state.Hooks.CreateFolder = [](const std::string& folder) { CreateFolder(folder); };
  const TUnpackLibrary* library = UnpackLibrary(engine.extractor, engine.workFolder);
  bool lastQuiet = false;
  for (int i = 0; i < db->Packages->Count(); ++i) {
    TkyPackage* p = db->Packages->Item(i);
    state.Quiet = GetVariableInt(db, "SilentMode", 0) != 0 || HasPackageFlag(p->Flags, pfQuiet);
    state.NoPresetup = HasPackageFlag(p->Flags, pfNoPresetup);
    lastQuiet = state.Quiet;
    if (p->Prepared) continue;
    state.PackageFolder = NormalPath(p->TempPath);
    CreateFolder(state.PackageFolder);
    state.PackageName = p->FileName;
    windows.StartPackage(p->FileName);
    TkyUnpacker unpacker(library, p->FullFileName, HasPackageFlag(p->Flags, pfScrambled), 0);
    const bool ok = unpacker.Loaded() &&
        unpacker.Extract(
            [&](const std::string& entry, uint32_t, uint32_t, double, std::string& destination) {
              return BeforePrepareFile(state, entry, destination);
            },
            [&](const std::string& entry, uint32_t, uint32_t, const std::string& destination, double) {
              return AfterPrepareFile(state, entry, destination);
            },
            {},
            [&](const std::string& entry, const std::string&, uint32_t, uint32_t chunk, uint32_t) {
              return PrepareProgress(state, entry, chunk);
            });
    if (!ok) return false;
    p->Prepared = true;
  }
  if (!lastQuiet) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return true;
}

bool ReadPackageDatabase(TkyPackage* package) {
  const std::string text = DecryptMainDatabase(package->TempPath + "packagedb", WinFileLayer());
  TXMLTag tag;
  tag.Parse(text);
  package->MergeFrom(tag);
  const std::string folder = package->TempPath + "presetup";
  CreateFolder(folder);
  package->Variables->SetParam("Presetup", folder);
  package->Variables->SetParam("PackageFileName", package->FullFileName);
  return true;
}

}  // namespace ky
