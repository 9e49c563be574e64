#include "sys/fileinfo.h"
#include "sys/fileutils.h"
#include "sys/handles.h"
#include "sys/registry.h"
#include "sys/wininit.h"

namespace ky {

static std::string ShortNameOf(const std::string& file) {
  if (FileExists(file)) return ShortFileName(file);
  // The short name of a file that does not exist yet: create it for the moment.
  WinHandle h(CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) return ShortFileName(file);
  h.reset();
  std::string name = ShortFileName(file);
  DeleteFileA(file.c_str());
  return name;
}

void ReplaceAtRestartWininit(const std::string& source, const std::string& target,
                             const std::string& windowsFolder) {
  const std::string ini = NormalPath(windowsFolder) + "wininit.ini";
  const std::string bak = ChangeFileExt(ini, ".bak");
  const std::string shortSource = ShortFileName(source);
  const std::string shortTarget = target.empty() ? std::string() : ShortNameOf(target);

  DeleteFile(bak);
  std::string old;
  bool hadOld = false;
  if (FileExists(ini)) {
    // Entries already waiting in the file must survive: an old file that cannot be read is
    // left as it is.
    bool moved = MoveFileA(ini.c_str(), bak.c_str()) != 0;
    hadOld = LoadFile(moved ? bak : ini, old);
    if (!hadOld) {
      if (moved) MoveFileA(bak.c_str(), ini.c_str());
      return;
    }
  }
  const std::string text = RewriteWininit(hadOld ? &old : nullptr, WininitEntries(shortSource, shortTarget));
  if (!SaveFile(ini, text)) {
    // Keep the old file rather than none.
    if (hadOld) {
      DeleteFile(ini);
      MoveFileA(bak.c_str(), ini.c_str());
    }
    return;
  }
  DeleteFile(bak);

  if (!shortTarget.empty() && !SameText(shortTarget, target))
    WriteParamString("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce", "Rename " + shortTarget,
                     "command.com /c ren " + shortTarget + " \"" + ExtractFileName(target) + "\"");
}

}  // namespace ky
