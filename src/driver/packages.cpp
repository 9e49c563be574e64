#include "driver/packages.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "driver/engine.h"
#include "driver/mainwnd.h"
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

bool LocatePackageFile(TPluginHost& host, const std::string& name, std::string& folder, bool unreadable) {
  folder = NormalPath(folder);
  bool ask = unreadable;
  while (ask || !FileExists(folder + name)) {
    ask = false;
    if (!AskForPackage(host, name, folder)) return false;  // aborted
    folder = NormalPath(folder);
  }
  return true;
}

bool LocatePreparationCabinet(TEngine& engine, TkyMainDatabase* db, const std::string& cabinet,
                              std::string& folder, bool unreadable) {
  // Once plug-ins are loaded they are asked, as in the file step; a refusal aborts the run.
  if (engine.host.Plugins().Count() > 0) return LocatePackageFile(engine.host, cabinet, folder, unreadable);
  // Before that nobody but the user can tell: OK looks again (a disk inserted, the file put
  // back), Cancel ends the run.
  folder = NormalPath(folder);
  bool ask = unreadable;
  while (ask || !FileExists(folder + cabinet)) {
    ask = false;
    std::string text = EngineString(db, 19);
    if (text.empty()) text = "The setup file \"%s\" is missing.";
    std::string caption = GetVariable(db, "AppName", "");
    if (caption.empty()) caption = "Warning";
    if (!AskBox(MainWindow(engine), caption, FormatMessageText(text, {folder + cabinet}), TBoxIcon::Warning,
                TBoxButtons::OkCancel)) {
      engine.abortFlag = true;
      return false;
    }
  }
  return true;
}

bool CopyRuntime(const std::string& setupFile, const std::string& target, uint64_t length) {
  WinHandle src(CreateFileA(setupFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!src) return false;
  // A length beyond the file (a damaged or hostile trailer) is refused before anything is
  // allocated; the copy goes through a small buffer, whatever the length.
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(src.get(), &size) || length > static_cast<uint64_t>(size.QuadPart)) return false;
  WinHandle dst(CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!dst) return false;
  std::vector<char> buffer(64 * 1024);
  for (uint64_t left = length; left > 0;) {
    const DWORD chunk = static_cast<DWORD>(std::min<uint64_t>(left, buffer.size()));
    DWORD got = 0, written = 0;
    if (!ReadFile(src.get(), buffer.data(), chunk, &got, nullptr) || got != chunk ||
        !WriteFile(dst.get(), buffer.data(), chunk, &written, nullptr) || written != chunk)
      return false;
    left -= chunk;
  }
  return true;
}

bool OpenPackage(TEngine& engine, TkyPackage* package) {
  const std::string name = ExtractFileName(package->FullFileName);
  std::string folder = ExtractFilePath(package->FullFileName);
  if (!LocatePackageFile(engine.host, name, folder)) {
    // Before the language tables are read (a missing "/exename:" file) the built-in English text.
    std::string text = EngineString(MainDatabaseOf(package), 22);
    if (text.empty()) text = "The package file \"%s\" was not found.";
    // Formatted with the name first, then substituted: "%s of %AppName%" pairs the %s with the name.
    engine.boxes.ErrorWithCaption("File not found", ParseTextDefault(package, 0, FormatMessageText(text, {name})));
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
  // The size test takes the size of the file the trailer was read from.
  if (info.Status != TContainerStatus::Ok ||
      info.FileSize != static_cast<uint64_t>(info.Trailer.ContainerSize) + info.Extra) {
    engine.boxes.ErrorWithCaption("Invalid package", "Invalid package size!\r\rPackage \"" + package->FullFileName +
                                               "\" has been corrupted, installation impossible.");
    return false;
  }
  // The installed uninstaller that reads the recorded setup file's package carries none itself:
  // the whole program is the runtime of the run, whatever runtime the setup file has.
  uint64_t runtimeLength = info.RuntimeLength;
  if (package->Main && !SameText(package->FullFileName, engine.setupFile) &&
      ReadContainer(WinFileLayer(), engine.setupFile, true).Status != TContainerStatus::Ok)
    runtimeLength = static_cast<uint64_t>(std::max<int64_t>(FileSize(engine.setupFile), 0));
  if (package->Main && !CopyRuntime(engine.setupFile, engine.workFolder + "Resume.exe", runtimeLength)) {
    engine.boxes.ErrorWithCaption("Error", "Cannot prepare for resuming.");
    return false;
  }
  package->TempPath = NormalPath(engine.workFolder + package->FileName);
  return true;
}

bool PreparePackages(TEngine& engine, TkyMainDatabase* db) {
  // A preparation that is not quiet may show the splash and the pre-setup window, which the
  // hidden main window owns.
  const int32_t silentDefault = engine.commandLine.HasSwitch("s") ? 1 : 0;
  for (int i = 0; i < db->Packages->Count(); ++i) {
    const TkyPackage* p = db->Packages->Item(i);
    if (!p->Prepared && GetVariableInt(db, "SilentMode", silentDefault) == 0 && !HasPackageFlag(p->Flags, pfQuiet)) {
      MainWindow(engine);
      break;
    }
  }
  // Closes the splash and the pre-setup window however this ends, after the splash's time.
  TPreparationWindows windows(engine.mainWindow, LayeredWindowEntry());
  int64_t total = 0;
  for (int i = 0; i < db->Packages->Count(); ++i)
    if (!db->Packages->Item(i)->Prepared) total += db->Packages->Item(i)->PresetupSize;
  if (!EnoughFreeSpace(FreeSpaceKB(engine.workFolder), total)) {
    engine.boxes.ErrorWithCaption("Error", "Insufficient free disk space.");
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
    // The main package is prepared before SilentMode is set: its default is the "/s" switch.
    state.Quiet = GetVariableInt(db, "SilentMode", silentDefault) != 0 || HasPackageFlag(p->Flags, pfQuiet);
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
            [&](const std::string& cabinet, std::string& folder, bool unreadable) {
              return LocatePreparationCabinet(engine, db, cabinet, folder, unreadable);
            },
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
