// Removing one uninstall record of each kind, and its log entry.
#include <cstdlib>
#include <exception>
#include <vector>

#include "install/installactions.h"
#include "install/installsystem.h"
#include "install/uninstallpass.h"
#include "install/uninstallsystem.h"
#include "model/access.h"
#include "model/enums.h"
#include "sys/paths.h"

namespace ky {

namespace {

constexpr std::int32_t kGroupFiles = 0, kGroupRegistry = 1, kGroupIni = 2, kGroupServers = 4, kGroupFonts = 5,
                       kGroupPrograms = 6;
constexpr std::uint32_t kReadOnly = 0x1;

bool HasExtension(const std::string& path, const char* ext) {
  const std::string name = ExtractFileName(path);
  const size_t dot = name.find_last_of('.');
  return dot != std::string::npos && SameText(name.substr(dot), ext);
}

// Deletes every file the path matches; one in use goes at the next restart.
void DeleteMatching(TUninstallPass& pass, const std::string& path) {
  for (const std::string& file : pass.USystem().MatchingFiles(path)) {
    if (pass.System().DeleteFile(file)) continue;
    pass.DeleteAtRestart(file);
  }
}

std::string StripDoubleQuotes(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '"') out += c;
  return out;
}

bool StillShared(TUninstallPass& pass, const std::string& file) {
  return pass.Current() && pass.Current()->IsStillShared(file);
}

// The frame of removing one record: nothing when the run is aborted (false), else progress
// with Uninstall.Strings.n and the item, the record's own work and the progress step.
template <class Work>
bool Removing(TUninstallPass& pass, std::int32_t n, const std::string& item, Work work) {
  if (pass.Aborted()) return false;
  pass.Report(n, item);
  const bool ok = work();
  pass.Step();
  return ok;
}

// A record done with: its log entry goes and it counts as removed.
void Done(TUninstallAction& record, TUninstallPass& pass) {
  record.Unlog(pass);
  record.Uninstalled = true;
}

// When the plug-ins see the item: EV_BEFOREPROCESSITEM; unless vetoed the removal, and when it
// succeeded the record is done and EV_AFTERPROCESSITEM follows. A server's after event follows
// a failed removal too (`afterFailure`).
template <class Remove>
void Vetoable(TUninstallAction& record, TUninstallPass& pass, const TUninstallItem& item, Remove remove,
              bool afterFailure = false) {
  if (pass.BeforeItem(item) != 0) return;
  const bool removed = remove();
  if (removed) Done(record, pass);
  if (removed || afterFailure) pass.AfterItem(item);
}

TUninstallItem ItemOf(std::int32_t group, const std::string& name, const std::string& cmpID) {
  TUninstallItem item;
  item.Group = group;
  item.Name = name;
  item.CmpID = cmpID;
  return item;
}

}  // namespace

void TUninstallAction::Unlog(TUninstallPass& pass) {
  if (pass.Uninstalling()) return;
  pass.DeleteLogKey(ComponentSection(CmpID, Kind()), LogKey());
}

bool TUninstallFile::RemoveItem(TUninstallPass& pass) {
  return Removing(pass, 10, FileName, [&] {
    TUninstallSystem& usys = pass.USystem();
    // A file another installation still counts, or one that is gone already, is done with: the
    // component no longer holds it.
    // A plain path (the usual case) is looked at once; a pattern lists its files.
    const bool pattern = ExtractFileName(FileName).find_first_of("*?") != std::string::npos;
    TFileFacts facts;
    std::vector<std::string> files;
    if (!StillShared(pass, FileName)) {
      if (!pattern) {
        if (usys.FileFactsOf(FileName, facts)) files.push_back(FileName);
      } else {
        files = usys.MatchingFiles(FileName);
        if (!files.empty()) usys.FileFactsOf(files.front(), facts);
      }
    }
    if (files.empty()) {
      Done(*this, pass);
      return true;
    }
    Attributes = facts.OnCdRom ? (facts.Attributes & ~kReadOnly) : facts.Attributes;
    Size = facts.Size;
    Time = facts.Time;
    TUninstallItem item = ItemOf(kGroupFiles, FileName, CmpID);
    item.Size = Size;
    item.Time = Time;
    item.Attributes = static_cast<std::int32_t>(Attributes);
    Vetoable(*this, pass, item, [&] {
      for (const std::string& file : files) {
        pass.System().IniRelease(file);
        TFileFacts own = facts;
        if (file != files.front()) usys.FileFactsOf(file, own);
        if (usys.DeleteFile(file, own)) continue;
        pass.DeleteAtRestart(file);
      }
      if (HasExtension(FileName, ".hlp")) {
        DeleteMatching(pass, ChangeFileExt(FileName, ".gid"));
        DeleteMatching(pass, ChangeFileExt(FileName, ".fts"));
      }
      return true;
    });
    return true;
  });
}

bool TUninstallReg::RemoveItem(TUninstallPass& pass) {
  return Removing(pass, 11, Key, [&] {
    TInstallSystem& sys = pass.System();
    if (!sys.ParamExists(Key, Param)) {
      Done(*this, pass);  // gone already: nothing to remove
      return true;
    }
    ValueType = sys.ReadParamForRestore(Key, Param, Value);
    TUninstallItem item = ItemOf(kGroupRegistry, Key, CmpID);
    item.Param = Param;
    item.Value = Value;
    item.Type = static_cast<std::int32_t>(ValueType);
    Vetoable(*this, pass, item, [&] { return sys.DeleteParam(Key, Param); });
    return true;
  });
}

bool TUninstallRegKey::RemoveItem(TUninstallPass& pass) {
  return Removing(pass, 12, Key, [&] {
    TInstallSystem& sys = pass.System();
    if (!sys.KeyExists(Key)) {
      Unlog(pass);
    } else if (pass.USystem().KeyHasValues(Key)) {
      pass.WriteLogKey("CreateKeys", Key);
    } else if (sys.DeleteKey(Key, false)) {
      Unlog(pass);
    } else {
      pass.WriteLogKey("CreateKeys", Key);
    }
    Uninstalled = true;
    return true;
  });
}

bool TUninstallIni::RemoveItem(TUninstallPass& pass) {
  return Removing(pass, 13, IniFile, [&] {
    TInstallSystem& sys = pass.System();
    if (!sys.FileExists(IniFile)) {
      Done(*this, pass);
      return true;
    }
    OldValue = sys.IniRead(IniFile, Section, Param, "");
    TUninstallItem item = ItemOf(kGroupIni, IniFile, CmpID);
    item.Section = Section;
    item.Param = Param;
    item.Value = OldValue;
    Vetoable(*this, pass, item, [&] {
      sys.IniDeleteKey(IniFile, Section, Param);
      // A section the entry leaves empty goes with it.
      if (pass.USystem().Keys(IniFile, Section).empty()) sys.IniEraseSection(IniFile, Section);
      return true;
    });
    return true;
  });
}

bool TUninstallShortcut::RemoveItem(TUninstallPass& pass) {
  return Removing(pass, 14, LinkFile, [&] {
    TInstallSystem& sys = pass.System();
    const std::string lnk = ChangeFileExt(LinkFile, ".lnk"), pif = ChangeFileExt(LinkFile, ".pif");
    if (sys.FileExists(lnk)) {
      if (!sys.DeleteFile(lnk)) pass.DeleteAtRestart(lnk);
    } else if (sys.FileExists(pif)) {
      sys.DeleteFile(pif);
    }
    Done(*this, pass);
    return true;
  });
}

bool TUninstallFolder::RemoveItem(TUninstallPass& pass) {
  return Removing(pass, 15, Folder, [&] {
    TInstallSystem& sys = pass.System();
    // A folder that still holds something is tried again at the end of the uninstallation.
    if (sys.FolderExists(Folder) && !sys.RemoveEmptyFolder(Folder)) pass.WriteLogKey("CreateDirs", Folder);
    Done(*this, pass);
    return true;
  });
}

bool TUninstallFont::RemoveItem(TUninstallPass& pass) {
  return Removing(pass, 17, FontName, [&] {
    if (StillShared(pass, FileName)) {
      Done(*this, pass);
      return true;
    }
    Vetoable(*this, pass, ItemOf(kGroupFonts, FileName, CmpID), [&] {
      // The font of this session goes (it may not be loaded in a later session); the
      // registration goes in every case, so that no restart brings the font back.
      TInstallSystem& sys = pass.System();
      sys.RemoveFont(FileName);
      const std::string key = FontsKey(sys.IsWin9x());
      sys.DeleteParam(key, FontName);
      sys.DeleteParam(key, FontName + " (TrueType)");
      sys.BroadcastFontChange();
      return true;
    });
    return true;
  });
}

bool TUninstallServer::RemoveItem(TUninstallPass& pass) {
  return Removing(pass, 16, FileName, [&] {
    if (StillShared(pass, FileName)) {
      Done(*this, pass);
      return true;
    }
    Vetoable(*this, pass, ItemOf(kGroupServers, FileName, CmpID),
             [&] { return pass.System().UnregisterServer(FileName); }, /*afterFailure=*/true);
    return true;
  });
}

bool TUninstallRunApp::RemoveItem(TUninstallPass& pass) {
  if (pass.Aborted()) return false;
  const StringList f = SplitQuotedFields(FileName);
  auto field = [&](size_t i) { return i < f.size() ? f[i] : std::string(); };
  auto number = [&](size_t i, int def) {
    const std::string t = field(i);
    return t.empty() ? def : std::atoi(t.c_str());
  };
  const std::string command = StripDoubleQuotes(field(0)), args = field(1), folder = field(2);
  const std::string message = StripDoubleQuotes(field(4));
  const int show = number(3, 1);
  const bool wait = number(5, 1) != 0, check = number(6, 1) != 0;
  // The show code as the engine's show ordinal (normal, minimised, maximised, hidden).
  const std::int32_t ordinal = show == 0 ? scHide : show == 2 ? scMax : show == 3 ? scMin : scNormal;
  TUninstallItem item;
  item.Group = kGroupPrograms;
  item.Name = command;
  item.Param = args;
  item.Section = folder;
  item.Show = ordinal;
  item.Value = message;
  item.CmpID = CmpID;
  bool ok = true;
  if (pass.BeforeItem(item) == 0) {
    if (pass.Events.Progress)
      pass.Events.Progress("", message, pass.Progress.DoneNow(), pass.Progress.TotalNow());
    if (pass.Database()) pass.Database()->InstallState = isRunAppBeforeUninstall;
    const std::int32_t showCode = show == 0 || show == 2 || show == 3 ? show : 1;
    // Counted as done while it runs: a state saved for a restart during the program does not
    // run it a second time.
    Uninstalled = true;
    if (wait) {
      const std::int32_t code = pass.USystem().RunAndWait(command, args, folder, showCode);
      if (check && code != 0) ok = false;
    } else {
      ok = pass.USystem().ShellOpen(command, args, folder, showCode) > 32;
    }
    Uninstalled = ok;
    pass.AfterItem(item);
    if (ok) Unlog(pass);
  }
  pass.Step();
  return ok;
}

bool TUninstallEnvVar::RemoveItem(TUninstallPass& pass) {
  if (pass.Aborted()) return false;
  pass.Report(20, Name);
  Removed = true;
  std::string value;
  if (!AddPath.empty()) {
    auto pieces = [](const std::string& text) {
      StringList list;
      size_t start = 0;
      for (;;) {
        const size_t semi = text.find(';', start);
        list.push_back(text.substr(start, semi == std::string::npos ? std::string::npos : semi - start));
        if (semi == std::string::npos) break;
        start = semi + 1;
      }
      return list;
    };
    auto trimmed = [](const std::string& t) {
      const size_t a = t.find_first_not_of(" \t"), b = t.find_last_not_of(" \t");
      return a == std::string::npos ? std::string() : t.substr(a, b - a + 1);
    };
    StringList added;
    for (const auto& p : pieces(AddPath))
      if (!trimmed(p).empty()) added.push_back(trimmed(p));
    for (const auto& p : pieces(Value)) {
      const std::string t = trimmed(p);
      if (t.empty()) continue;
      bool removed = false;
      for (const auto& a : added) removed = removed || SameText(a, t);
      if (removed) continue;
      if (!value.empty()) value += ";";
      value += p;  // the piece as it was, so an untouched entry keeps its form
    }
  }
  if (!pass.System().SetEnvVar(Name, value, SysVar)) return false;
  if (pass.System().IsWin9x())
    pass.SetReboot();
  else
    pass.USystem().BroadcastEnvironmentChange();
  if (!pass.Uninstalling()) pass.DeleteLogKey("EnvVars", Name);
  pass.Step();
  return true;
}

}  // namespace ky
