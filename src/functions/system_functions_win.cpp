// Programs, the .NET Framework, windows, mutexes and message boxes.
#include "functions/families.h"
#include "functions/system_rules.h"
#include "plugins/host.h"
#include "sys/process.h"
#include "sys/registry.h"
#include "sys/sysprobe.h"
#include "ui/msgbox.h"
#include "xml/text.h"

namespace ky::builtins {

namespace {

// The .NET runtime is usable when its metadata dispenser can be created in process.
constexpr char kCorMetaDataDispenser[] = "{E5CB7A31-7512-11D2-89CE-0080C792E5D8}";
constexpr char kIMetaDataDispenserEx[] = "{31BCFCE2-DAFB-11D2-9F81-00C04F79A0A3}";

bool RuntimeUsable() { return CanCreateInProcess(kCorMetaDataDispenser, kIMetaDataDispenserEx); }

}  // namespace

// Show 0 normal, 1 minimized without activation, 2 maximized, 3 hidden (below 0 counts as
// 0, above 3 as 3). With wait: the exit code, -1 when nothing started, 0 when the wait was
// given up. Without: 0 when the shell opened the file, else its error code, -1 for 0.
void Execute(TkyCall& c) {
  static const TShowWindow kShows[] = {TShowWindow::Normal, TShowWindow::MinNoActive, TShowWindow::Maximized,
                                       TShowWindow::Hidden};
  int32_t show = c.Int(3);
  if (show < 0) show = 0;
  if (show > 3) show = 3;
  const std::string& file = c.Text(0);
  const std::string& folder = c.Text(2);
  if (c.Bool(4)) {
    c.SetInt(RunAndWait(nullptr, file, xmltext::Trim(c.Text(1)), kShows[show], folder));
    return;
  }
  const int32_t answer = ShellOpen(nullptr, file, c.Text(1), folder, kShows[show]);
  c.SetInt(answer > 32 ? 0 : answer == 0 ? -1 : answer);
}

void NETFrameworkInstalled(TkyCall& c) { c.SetBool(RuntimeUsable()); }

void NETFrameworkVersionInstalled(TkyCall& c) {
  const bool registered = NetVersionRegistered(
      c.Text(0), [](const std::string& key) { return KeyExists(key); },
      [](const std::string& key, const std::string& value) { return ParamExists(key, value); });
  c.SetBool(registered && RuntimeUsable());
}

void WindowExists(TkyCall& c) {
  const std::string& pattern = c.Text(0);
  c.SetBool(AnyTopLevelWindow([&](const std::string& title) { return MatchesPattern(pattern, title); }));
}

void MutexExists(TkyCall& c) { c.SetBool(ky::MutexExists(c.Text(0))); }

// Icon 0 information, 1 question, 2 warning, 3 error, other none; buttons 1 Yes and No,
// 2 OK and Cancel, other OK. "1" when the user chose OK or Yes. The owner is the window the
// plug-ins name as their active one.
void MessageBox(TkyCall& c) {
  static const TBoxIcon kIcons[] = {TBoxIcon::Information, TBoxIcon::Question, TBoxIcon::Warning, TBoxIcon::Error};
  const int32_t icon = c.Int(2);
  const int32_t buttons = c.Int(3);
  const TBoxIcon boxIcon = icon >= 0 && icon <= 3 ? kIcons[icon] : TBoxIcon::None;
  const TBoxButtons boxButtons = buttons == 1 ? TBoxButtons::YesNo : buttons == 2 ? TBoxButtons::OkCancel : TBoxButtons::Ok;
  void* owner = reinterpret_cast<void*>(c.Host().ActiveWindow());
  c.SetBool(AskBox(owner, c.Text(0), c.Text(1), boxIcon, boxButtons));
}

}  // namespace ky::builtins
