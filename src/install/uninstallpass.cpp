/*
 * Removes an installation from the top down: RemoveAll walks the features from last to first,
 * RemoveFeature their components, and RemoveComponent the records, whose RemoveItem calls back
 * here for progress, item events, log edits and deletions put off to the restart. The Uninstalled
 * and Removed marks in the data let a later pass skip what is done. A false result ends the levels
 * above as a failure, while Stopping() ends them with true and leaves out the final clean-up. The
 * install log is read until late in RemoveAll, so it is deleted only after its last section has
 * been fetched.
 */
#include "install/uninstallpass.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <vector>

#include "install/installrun.h"
#include "install/installsystem.h"
#include "install/rollback.h"
#include "install/uninstallsystem.h"
#include "model/access.h"
#include "model/feature_classes.h"
#include "sys/paths.h"
#include "sys/textcase.h"

namespace ky {

void TUninstallPass::PassGate() const {
  if (Gate) Gate->Pass(AbortFlag);
}

// False without a database too; records then delete their log entries one by one, as in a
// maintenance run.
bool TUninstallPass::Uninstalling() const { return db_ && db_->InstallMode == imUninstallMode; }

void TUninstallPass::Report(std::int32_t n, const std::string& item) {
  if (!Events.Progress) return;
  const std::string what = Events.Text ? Events.Text(n) : std::string();
  Events.Progress(what, item, Progress.DoneNow(), Progress.TotalNow());
}

void TUninstallPass::Step() {
  // Without a Unit a step counts as 1.
  if (Progress.Done) *Progress.Done += Progress.Unit ? *Progress.Unit : 1;
}

std::int32_t TUninstallPass::BeforeItem(const TUninstallItem& item) {
  // With no handler the answer is 0, which the records take as leave to go on.
  return Events.BeforeItem ? Events.BeforeItem(item) : 0;
}

void TUninstallPass::AfterItem(const TUninstallItem& item) {
  if (Events.AfterItem) Events.AfterItem(item);
}

void TUninstallPass::SetReboot() {
  if (db_) SetVariable(db_, "Reboot", "1");
}

void TUninstallPass::DeleteAtRestart(const std::string& path) {
  usys_.DeleteAtRestart(path);
  // Stored upper-cased and without a trailing backslash, the form EmptiedAtRestart looks up.
  atRestart_.insert(UpperCase(RemoveBackslash(path)));
  SetReboot();
}

bool TUninstallPass::EmptiedAtRestart(const std::string& folder) const {
  if (atRestart_.empty()) return false;
  const std::vector<std::string> entries = usys_.FolderTree(folder);
  // An empty listing must give false, because all_of is true for an empty range.
  return !entries.empty() && std::all_of(entries.begin(), entries.end(), [this](const std::string& entry) {
    return atRestart_.count(UpperCase(RemoveBackslash(entry))) > 0;
  });
}

void TUninstallPass::DeleteLogKey(const std::string& section, const std::string& key) {
  // An empty section means the record has no place in the log.
  if (log_.Path().empty() || section.empty()) return;
  try {
    sys_.IniDeleteKey(log_.Path(), section, key);
  } catch (const std::exception&) {
    // a log that cannot be written is not reported
  }
}

void TUninstallPass::WriteLogKey(const std::string& section, const std::string& key) {
  if (log_.Path().empty()) return;
  try {
    // The key alone carries the information, so its value is empty. RemoveLeftovers and RemoveAll
    // read these keys back for a second try.
    sys_.IniWrite(log_.Path(), section, key, "", false);
  } catch (const std::exception&) {
  }
}

// Lets a component shared by features go with the last of them. If features 1 and 2 both list it,
// removing 2 first skips it because 1 is still there; once 2 is marked Uninstalled, removing 1
// takes it. The feature is compared by address, so it must be the object held in the data.
bool TUninstallPass::HeldElsewhere(const TUninstallFeature& feature, const std::string& cmpID) const {
  for (int f = 0; f < data_.Features->Count(); ++f) {
    const TUninstallFeature* other = data_.Features->Item(f);
    if (other == &feature || other->Uninstalled) continue;
    if (other->Components->Find(cmpID)) return true;
  }
  return false;
}

bool TUninstallPass::RemoveComponent(TUninstallComponent& component) {
  if (Aborted()) return false;
  try {
    // A veto here returns false and so ends the whole removal, whereas a vetoed item is merely
    // left in place.
    if (Events.BeforeComponent && Events.BeforeComponent(component.ID) != 0) return false;
    // File, font and server records ask this component whether their file is still shared, so it
    // must be set before they run and cleared on every way out.
    current_ = &component;
    // Shared counts: the component gives up its count of each shared file.
    const std::string sharedSection = ComponentSection(component.ID, TLogSection::SharedFiles);
    // This loop has to come before the records, since it fills StillShared. A count of 3 is
    // written back as 2 and the file is kept; a count of 1, or a value that reads as type 0, is
    // deleted and the file may go.
    for (const std::string& path : usys_.Keys(log_.Path(), sharedSection)) {
      Report(18, path);
      std::string text;
      const uint32_t type = sys_.ReadParamForRestore(kSharedDllsKey, path, text);
      const long count = type == 0 ? 1 : std::strtol(text.c_str(), nullptr, 10);
      if (count > 1) {
        sys_.WriteParam(kSharedDllsKey, path, 4, std::to_string(count - 1));
        component.StillShared.insert(UpperCase(path));
      } else {
        sys_.DeleteParam(kSharedDllsKey, path);
        component.StillShared.erase(UpperCase(path));
      }
      // The component holds the count no more: a second pass must not lower it again.
      if (!Uninstalling()) DeleteLogKey(sharedSection, path);
    }
    std::vector<TUninstallAction*> order;
    for (int i = 0; i < component.Count(); ++i) order.push_back(component.Item(i));
    // Sorting pointers leaves the component's own list untouched, and the stable sort keeps list
    // order among equal values. By default a shortcut (1000) goes before a file (5000), and a file
    // before its folder (6000), which can only be removed once empty.
    std::stable_sort(order.begin(), order.end(),
                     [](const TUninstallAction* a, const TUninstallAction* b) { return a->RemoveOrder < b->RemoveOrder; });
    for (TUninstallAction* record : order) {
      if (record->Uninstalled) continue;
      PassGate();  // a suspension waits here, between records
      if (!record->RemoveItem(*this)) {
        current_ = nullptr;
        return false;
      }
      // Leaves without the AfterComponent event, as the component may have records left; those
      // already removed are skipped next time.
      if (Stopping()) {
        current_ = nullptr;
        return true;
      }
    }
    current_ = nullptr;
    if (Events.AfterComponent) Events.AfterComponent(component.ID);
    return true;
  } catch (...) {
    current_ = nullptr;
    return false;
  }
}

bool TUninstallPass::RemoveFeature(TUninstallFeature& feature) {
  if (Aborted()) return false;
  for (int c = 0; c < feature.Components->Count(); ++c) {
    TUninstallComponent* component = feature.Components->Item(c);
    if (HeldElsewhere(feature, component->ID)) continue;
    if (!RemoveComponent(*component)) return false;
    // Returns before the feature is marked, so a later pass enters it again.
    if (Stopping()) return true;
  }
  // A full uninstallation leaves this entry alone, as the log is deleted whole at the end.
  if (!Uninstalling()) DeleteLogKey("InstalledFeature", feature.ID);
  if (Silent && Silent->Features) {
    if (TXMLObject* listed = Silent->Features->FindByID(feature.ID)) Silent->Features->Remove(listed);
  }
  feature.Uninstalled = true;
  return true;
}

// Works on the log's plain sections, which also hold the registry keys that TUninstallRegKey put
// back because they still had values or could not be deleted.
void TUninstallPass::RemoveLeftovers() {
  const std::string& logPath = log_.Path();
  // Files and keys of the installation as a whole.
  for (const std::string& file : usys_.Keys(logPath, "CopyFiles")) {
    sys_.IniRelease(file);
    if (sys_.FileExists(file) && !sys_.DeleteFile(file)) DeleteAtRestart(file);
  }
  sys_.IniEraseSection(logPath, "CopyFiles");
  StringList keys = usys_.Keys(logPath, "CreateKeys");
  SortTexts(keys);
  // Walking the sorted keys backwards reaches subkeys before their parent: with Software\A and
  // Software\A\B, the second goes first.
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    // A key that holds values written by someone else stays.
    if (sys_.KeyExists(*it) && !usys_.KeyHasValues(*it)) sys_.DeleteKey(*it, false);
  }
  sys_.IniEraseSection(logPath, "CreateKeys");
}

bool TUninstallPass::RemoveAll() {
  const std::string appID = db_ ? GetVariable(db_, "AppID", "App") : std::string("App");
  std::string productKey = ProductUninstallKey("HKLM", appID);
  // The machine-wide entry is preferred; the user's is taken when that one does not exist.
  if (productKey.empty() || !sys_.KeyExists(productKey)) productKey = ProductUninstallKey("HKCU", appID);
  std::string silentFile;
  // Read now, because the product key is deleted further down and the file name would be lost with
  // it.
  if (!productKey.empty()) sys_.ReadParamForRestore(productKey, "SilentSettings", silentFile);

  bool ok = true;
  // A feature that fails ends the loop, and the environment variables and the clean-up are then
  // skipped.
  for (int f = data_.Features->Count() - 1; f >= 0 && ok && !Stopping(); --f) {
    TUninstallFeature* feature = data_.Features->Item(f);
    if (feature->Uninstalled) continue;
    ok = RemoveFeature(*feature);
  }
  if (!Stopping() && ok && !Aborted()) {
    for (int i = 0; i < data_.EnvVars->Count(); ++i) {
      TUninstallEnvVar* var = data_.EnvVars->Item(i);
      if (var->Removed) continue;
      PassGate();
      if (!var->RemoveItem(*this) || Aborted()) {
        ok = false;
        break;
      }
    }
    if (ok) {
      const std::string& logPath = log_.Path();
      RemoveLeftovers();
      // The folder list is taken before the log is deleted, and includes folders that were not
      // empty when their record was removed.
      StringList dirs = usys_.Keys(logPath, "CreateDirs");
      SortTexts(dirs);
      // The uninstaller: named by the entry's command line, else in "InstallLocation".
      std::string uninstaller;
      if (!productKey.empty()) {
        std::string command, location;
        // Both possible sources of the uninstaller's path are read before the key that holds them
        // is deleted.
        sys_.ReadParamForRestore(productKey, "UninstallString", command);
        if (command.size() > 1 && command[0] == '"') uninstaller = command.substr(1, command.find('"', 1) - 1);
        if (uninstaller.empty() || !sys_.FileExists(uninstaller)) {
          sys_.ReadParamForRestore(productKey, "InstallLocation", location);
          if (!location.empty()) uninstaller = NormalPath(location) + "Uninstall.exe";
        }
        sys_.DeleteKey(productKey, true);
      }
      sys_.IniRelease(logPath);
      sys_.DeleteFile(logPath);
      if (!silentFile.empty()) sys_.DeleteFile(silentFile);
      bool selfDelete = false;
      if (!uninstaller.empty() && sys_.FileExists(uninstaller)) {
        const std::string folder = RemoveBackslash(ExtractFilePath(uninstaller));
        const std::string installed = db_ ? GetVariable(db_, "InstalledAppUninstallPath", "") : std::string();
        // Earlier records may have set this through DeleteAtRestart; the uninstaller then waits
        // for the same restart.
        const bool reboot = db_ && GetVariableBool(db_, "Reboot", false);
        if (reboot) {
          DeleteAtRestart(uninstaller);
        } else if (!installed.empty() && SameText(RemoveBackslash(ExtractFilePath(SetupFile)), RemoveBackslash(installed)) &&
                   !Resuming) {
          selfDelete = true;
        } else {
          // Windows does not remove a folder that is the current folder of a process, so the
          // process first moves to the parent.
          if (SameText(RemoveBackslash(usys_.CurrentFolder()), folder))
            usys_.SetCurrentFolder(ExtractFilePath(folder));
          sys_.DeleteFile(uninstaller);
          sys_.RemoveEmptyFolder(folder);
        }
      }
      std::vector<std::string> remaining;  // folders that hold the running uninstaller
      // Backwards again, so a subfolder is removed or put off before its parent is tested:
      // EmptiedAtRestart accepts the parent only if everything in it is already put off.
      for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) {
        if (sys_.RemoveEmptyFolder(*it) || !sys_.FolderExists(*it)) continue;
        // A folder left with files in use goes at the restart, after them (deepest first).
        if (EmptiedAtRestart(*it))
          DeleteAtRestart(*it);
        else
          remaining.push_back(*it);
      }
      // The running uninstaller goes once it has ended, and with it the folders it kept.
      if (selfDelete) usys_.SelfDeleteAfterEnd(remaining);
      // Everything is removed by now, so an abort asked for during the clean-up must not turn the
      // result into a failure; the flag is cleared before Aborted() is asked below.
      if (AbortFlag) *AbortFlag = false;
    }
  }
  const bool aborted = Aborted();
  // The bar is filled even after a failure or an abort, and the empty texts of the last report
  // clear the display.
  if (Progress.Done && Progress.Total) *Progress.Done = *Progress.Total;
  if (Events.Progress) Events.Progress("", "", Progress.DoneNow(), Progress.TotalNow());
  return ok && !aborted;
}

}  // namespace ky
