// The file step of an installation: the removal items of every component, then the files of
// the package cabinets and the external files, copied in a worker thread while the main
// thread pumps messages (the plug-in events of the worker are carried to the main thread).
// Every change is recorded as an install action before it is made.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "model/enums.h"

namespace ky {

struct TInstallRun;
class TkyComponent;
class TkyFile;
class TkyFileInfo;
class TkyPackage;
class TInstallFile;

class TFileStep {
public:
  explicit TFileStep(TInstallRun& run);

  // The whole file step on the worker: folder items, every package's cabinets, the external
  // items; false on failure (after its message) or abort (after EV_ABORTINSTALL).
  bool CopyFilesPass();

  // The callbacks of the extraction (and of the external copy).
  int PrepareFile(const std::string& entry, uint32_t size, uint32_t attributes, double date, std::string& target);
  // An existing file that PrepareFile gave to be compared (2) does not hold the entry's
  // bytes: it is prepared for its replacement now. 1 with the target, or -1.
  int ReplaceExisting(std::string& target);
  int FinishFile(const std::string& entry, uint32_t size, uint32_t attributes, double date);
  // `unreadable`: the file in folder could not be read; the plug-ins are asked all the same.
  bool LocatePackageFile(const std::string& fileName, std::string& folder, bool unreadable = false);
  // Adds bytes to the done count and reports; false when the step is to stop.
  bool ReportCopyProgress(const std::string& fileName, uint64_t bytes);
  // The shared-file count of path for the current component.
  bool IncrementSharedCount(const std::string& path);

private:
  void CreateFolderItems();
  bool ExtractPackage(TkyPackage* package);
  void ExternalItems();
  void ExternalFolder(TkyFile* item, const std::string& folder, const std::string& pattern, const std::string& srcFolder,
                      bool cdrom);
  void ExternalFile(TkyFile* item, const std::string& source, const std::string& srcFolder, bool cdrom);
  std::string Destination() const;
  const TkyFileInfo* FindFileInfo(const std::string& name);
  void Fatal(const std::string& message);

  TInstallRun& run_;
  TkyPackage* package_ = nullptr;
  TkyComponent* component_ = nullptr;
  int searchStart_ = 0;
  TkyFile* item_ = nullptr;
  TkyFlags flags_;
  const TkyFileInfo* info_ = nullptr;
  bool existed_ = false;
  TInstallFile* inPlace_ = nullptr;  // the record of the file being compared, until it is done
  bool external_ = false;
  bool externalError_ = false;
  int versionAnswer_ = 1;
  uint64_t reported_ = 0;  // bytes of the current entry counted in the progress
  std::string destination_;  // the file being installed (for messages)
  std::string relative_;     // the entry's path below its component (or the external source)
  std::string srcFolder_;    // the folder part of the item's expanded Src
  std::unordered_map<std::string, const TkyFileInfo*> infos_;  // the package's file infos by upper-case name
  std::string skipping_, copying_;  // the progress texts Strings.23 and Strings.24
};

// The bytes of the files an expanded external Src matches, in its folder and recursively in
// the subfolders whose names match the same pattern.
uint64_t ExternalSourceBytes(const std::string& src);

// The removal items of one component (before the worker starts); always true.
bool RemoveFilesPass(TInstallRun& run, TkyComponent* component);

// Pass event 0: every component's removal items, then CopyFilesPass in a worker thread while
// this thread pumps messages. The worker's result.
bool RunFileStep(TInstallRun& run);

}  // namespace ky
