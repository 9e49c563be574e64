/*
 * Runs two passes over the file actions of a run, one registering servers and one installing
 * fonts. Both walk a separate list of the file actions, ask BeforeItem for each marked file and
 * pass over it when the answer is not zero. The first failure shows an error and ends the pass
 * with false. The font pass leaves the real work to InstallFont, which settles the registry name
 * and the destination, installs the file through TInstallChanges and then registers it.
 */
#include "install/regservers.h"

#include <vector>

#include "install/changes.h"
#include "install/installrun.h"
#include "model/access.h"
#include "model/database.h"
#include "sys/fileinfo.h"
#include "sys/filequery.h"
#include "sys/paths.h"
#include "sys/regquery.h"
#include "sys/sysinfo.h"

namespace ky {

namespace {

std::string ExtractFileExt(const std::string& path) {
  // The dot is looked for in the file name alone, so a dot in a folder does not count:
  // "C:\a.b\font" gives an empty text, "C:\a.b\font.ttf" gives ".ttf".
  const std::string name = ExtractFileName(path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::vector<TInstallFile*> FileActions(TInstallActions& actions) {
  std::vector<TInstallFile*> out;
  for (int i = 0; i < actions.Count(); ++i)
    if (auto* f = dynamic_cast<TInstallFile*>(actions.Item(i))) out.push_back(f);
  return out;
}

}  // namespace

bool RegServersPass(TInstallRun& run) {
  TInstallChanges changes(*run.Actions);
  // The list may grow while it is walked (it does not here, but a copy keeps the walk sound).
  for (TInstallFile* f : FileActions(*run.Actions)) {
    if (!f->Flags.Has(TkyFlag::reg_server)) continue;
    if (run.Events.BeforeItem(4, f->FileName) != 0) continue;
    run.ReportProgress(run.String(8), f->FileName);
    // In process, or through the 64-bit helper: as the engine connected its system.
    if (!changes.RegisterServer(*f)) {
      run.Events.ErrorWithCaption("Cannot register \"" + f->FileName + "\".");
      return false;
    }
    run.ReportProgress(run.String(8), "");
    run.Events.AfterItem(4, f->FileName);
  }
  return true;
}

bool RegFontsPass(TInstallRun& run) {
  for (TInstallFile* f : FileActions(*run.Actions)) {
    // InstallFont copies from TmpFileName and registers under FontName, so an action lacking
    // either is passed over, as is one marked InUse.
    if (!f->Flags.Has(TkyFlag::reg_font) || f->FontName.empty() || f->TmpFileName.empty() || f->InUse) continue;
    if (run.Events.BeforeItem(5, f->FileName) != 0) continue;
    run.ReportProgress(run.String(9), f->FileName);
    if (!InstallFont(run, f->FontName, f->TmpFileName, f->FileName, f->CmpID, f->Flags)) {
      run.Events.ErrorWithCaption("Cannot register font \"" + f->FontName + "\".");
      return false;
    }
    run.ReportProgress(run.String(9), "");
    // InstallFont works with the action that InstallFile gives it, so this one drops its Log mark.
    // That also happens when InstallFont kept an existing file and installed nothing.
    f->Log = false;
    run.Events.AfterItem(5, f->FileName);
  }
  return true;
}

bool InstallFont(TInstallRun& run, const std::string& fontName, const std::string& tempFile, std::string destination,
                 const std::string& cmpID, TkyFlags flags) {
  const std::string key = FontsKey(IsWin9x());
  const std::string fontsFolder = NormalPath(GetVariable(run.Db, "Fonts", ""));
  std::string name = fontName;
  // A hit also redirects destination to the file the registry names. A bare "arial.ttf" is taken
  // to lie in the fonts folder; a value with a path is used as it stands.
  auto lookup = [&](const std::string& n) {
    if (!ParamExists(key, n)) return false;
    std::string file = ReadParam(key, n, "");
    destination = ExtractFilePath(file).empty() ? fontsFolder + file : file;
    return true;
  };
  bool registered = lookup(name);
  // The suffix stays in name even when this second lookup fails, so a new .ttf font is registered
  // with it.
  if (!registered && SameText(ExtractFileExt(destination), ".ttf")) {
    name += " (TrueType)";
    registered = lookup(name);
  }
  if (!registered && FileExists(destination)) {
    // Another font owns the file name: the first free numbered name.
    const std::string folder = ExtractFilePath(destination);
    const std::string ext = ExtractFileExt(destination);
    std::string base = ChangeFileExt(ExtractFileName(destination), "");
    bool found = false;
    for (int counter = 0; counter <= 99999 && !found; ++counter) {
      const std::string number = std::to_string(counter);
      // The base is shortened so that base and number fit in eight characters: "verdanab" gives
      // "verdana0" for 0 and "verdan10" for 10.
      const std::string cut = base.substr(0, number.size() >= 8 ? 0 : 8 - number.size());
      const std::string candidate = folder + cut + number + ext;
      if (!FileExists(candidate)) {
        destination = candidate;
        found = true;
      }
    }
    if (!found) destination = folder + UniqueName(folder, "", ext, false);
  }
  if (FileExists(destination)) {
    // Each true returned in this block means the existing file stays: nothing is copied and the
    // registry is left alone.
    if (flags.Has(TkyFlag::dont_overwrite)) return true;
    if (!flags.Has(TkyFlag::no_version)) {
      const double existing = FileDate(destination), incoming = FileDate(tempFile);
      if (existing > incoming) return true;
      // Equal date and size count as the same file; a repair run copies it all the same.
      if (existing == incoming && FileSize(destination) == FileSize(tempFile) && !run.Repair) return true;
    }
  }
  TkyFlags recorded;
  if (flags.Has(TkyFlag::dont_log)) recorded.Include(TkyFlag::dont_log);
  recorded.Include(TkyFlag::reg_font);
  TInstallChanges changes(*run.Actions);
  TInstallFile* f = changes.InstallFile(tempFile, destination, recorded, cmpID);
  if (!f) return false;
  f->FontName = name;
  // The reverse of lookup: a file in the fonts folder is registered by its bare name, one
  // elsewhere by its full path.
  const std::string value = SameText(ExtractFilePath(destination), fontsFolder) ? ExtractFileName(destination) : destination;
  // The old value is recorded before it is replaced (the file action removes a new one).
  return changes.RegisterFont(*f, value);
}

}  // namespace ky
