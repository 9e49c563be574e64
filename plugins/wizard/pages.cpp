// The simple pages: language, maintenance choice, welcome, licence, password, install folder,
// ready, progress and finish.
#include <shlobj.h>
#include <string.h>

#include "wizard.h"

namespace wizard {

namespace {

// Free kilobytes of the drive that holds `path` (its nearest existing folder); -1 unknown.
long long FreeKB(const std::string& path) {
  // The folder may not exist yet, so the path loses one component at a time until a directory is
  // found. With neither folder of C:\Apps\Tool there, it becomes C:\Apps, then C:, which is turned
  // into the root C:\.
  std::string p = path;
  while (!p.empty()) {
    const DWORD a = GetFileAttributesA(p.c_str());
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) break;
    const size_t slash = p.find_last_of('\\');
    // With no backslash left there is no parent to try; the empty string makes the answer -1.
    if (slash == std::string::npos) { p.clear(); break; }
    p.resize(slash);
    // C: alone means the drive's current directory, so the backslash goes back on. The root is not
    // tested here: for a drive that is not there, GetDiskFreeSpaceExA fails and the answer is -1.
    if (p.size() == 2 && p[1] == ':') { p += '\\'; break; }
  }
  if (p.empty()) return -1;
  if (p.back() != '\\') p += '\\';
  ULARGE_INTEGER freeToCaller{}, total{}, totalFree{};
  if (!GetDiskFreeSpaceExA(p.c_str(), &freeToCaller, &total, &totalFree)) return -1;
  // This is the space open to the calling user, which a disk quota can make smaller than the
  // drive's free space.
  return static_cast<long long>(freeToCaller.QuadPart / 1024);
}

// Blanks and backslashes go from the end, blanks from the start. A text of blanks becomes empty,
// which LeaveFolder refuses.
std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\\' || s.back() == '\t')) {
    if (s.back() == '\\' && s.size() == 3 && s[1] == ':') break;
    s.pop_back();
  }
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return s.substr(i);
}

}  // namespace

// ---- language --------------------------------------------------------------------------------

void TWizard::ShowLanguage() {
  frame_.BeginPage(texts_.Get("LanguageTitle"), texts_.Get("LanguageSubtitle"));
  frame_.Text(texts_.Get("LanguageText"));
  HWND combo = frame_.Combo(ID_LANGUAGE, 160);
  const std::string current = engine_.Var("LangID");
  int index = 0, i = 0;
  for (const auto& language : engine_.Languages()) {
    // Entries are added in the order of Languages(), because LeaveLanguage uses the selected
    // position as an index into that list.
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(language.second.c_str()));
    if (lstrcmpiA(language.first.c_str(), current.c_str()) == 0) index = i;
    ++i;
  }
  SendMessageA(combo, CB_SETCURSEL, index, 0);
  frame_.EndPage(combo);
}

bool TWizard::LeaveLanguage() {
  const int index = static_cast<int>(SendMessageA(frame_.Item(ID_LANGUAGE), CB_GETCURSEL, 0, 0));
  const auto languages = engine_.Languages();
  // CB_GETCURSEL gives -1 when nothing is selected, so the index is checked before it is used. An
  // unchanged choice is not sent to the engine.
  if (index >= 0 && index < static_cast<int>(languages.size()) &&
      lstrcmpiA(languages[index].first.c_str(), engine_.Var("LangID").c_str()) != 0) {
    engine_.SetLanguage(languages[index].first);  // EV_LANGUAGECHANGED follows
  }
  return true;
}

// ---- maintenance -----------------------------------------------------------------------------

void TWizard::ShowMaintenance() {
  frame_.BeginPage(texts_.Get("MaintenanceTitle"), texts_.Get("MaintenanceSubtitle"));
  frame_.Text(texts_.Get("MaintenanceText"));
  frame_.Gap(4);
  const bool modify = engine_.VarInt("DisableAddRemove", 0) == 0 && HasFeatures();
  const bool repair = engine_.VarInt("DisableRepair", 0) == 0;
  // The first radio shown gets true for both flags, so one choice starts out checked whichever
  // options are hidden. With modify off and repair on, that is Repair.
  bool first = true;
  HWND focus = nullptr;
  if (modify) {
    focus = frame_.Radio(ID_MAINT_MODIFY, texts_.Get("MaintenanceModify"), first, first);
    first = false;
    frame_.Gap(6);
  }
  if (repair) {
    HWND r = frame_.Radio(ID_MAINT_REPAIR, texts_.Get("MaintenanceRepair"), first, first);
    if (!focus) focus = r;
    first = false;
    frame_.Gap(6);
  }
  HWND r = frame_.Radio(ID_MAINT_REMOVE, texts_.Get("MaintenanceRemove"), first, first);
  if (!focus) focus = r;
  frame_.EndPage(focus);
}

// Stores the choice in the two variables Mode() reads back: InstallMode 2 with MaintenanceMode 1
// gives Modify, 2 with 2 Repair, 1 with 0 Remove. The pages that follow depend on them.
bool TWizard::LeaveMaintenance() {
  auto checked = [&](int id) {
    HWND c = frame_.Item(id);
    // An option that was not offered has no control; the null test makes it count as unchecked.
    return c && SendMessageA(c, BM_GETCHECK, 0, 0) == BST_CHECKED;
  };
  if (checked(ID_MAINT_MODIFY)) {
    engine_.SetVar("InstallMode", "2");
    engine_.SetVar("MaintenanceMode", "1");
  } else if (checked(ID_MAINT_REPAIR)) {
    engine_.SetVar("InstallMode", "2");
    engine_.SetVar("MaintenanceMode", "2");
  } else if (checked(ID_MAINT_REMOVE)) {
    engine_.SetVar("InstallMode", "1");
    engine_.SetVar("MaintenanceMode", "0");
  } else {
    return false;
  }
  return true;
}

// ---- welcome, licence, password ----------------------------------------------------------------

void TWizard::ShowWelcome() {
  frame_.BeginPage(texts_.Get("WelcomeTitle"), texts_.Get("WelcomeSubtitle"));
  frame_.Text(texts_.Get("WelcomeText"), ID_WELCOME_TEXT);
  frame_.EndPage(frame_.Item(ID_NEXT));
}

// The result is empty when the file cannot be opened or holds nothing; ShowLicense then shows a
// message in its place.
std::string TWizard::LicenseText() {
  std::string name = engine_.Var("LicenseFile");
  std::string path = name;
  const bool absolute = name.size() > 2 && (name[1] == ':' || (name[0] == '\\' && name[1] == '\\'));
  if (!absolute) {
    // Relative names are in the package's prepared folder: the plug-in lives in its
    // "plugins\<n>\" subfolder.
    char module[MAX_PATH] = {};
    GetModuleFileNameA(module_, module, MAX_PATH);
    std::string folder = module;
    // Three cuts take off the DLL's file name, its subfolder and the plugins folder:
    // C:\T\plugins\2\w.dll becomes C:\T.
    for (int up = 0; up < 3; ++up) {
      const size_t slash = folder.find_last_of('\\');
      folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
    }
    path = folder + "\\" + name;
  }
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return std::string();
  std::string text;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got) {
    text.append(buf, got);
    // The size is tested after a block is added, so the text can pass 4 MB by at most one buffer;
    // the rest of the file is not shown.
    if (text.size() > (4u << 20)) break;
  }
  CloseHandle(f);
  // The edit control wants CR LF line ends.
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A lone LF gets a CR in front, while an existing CR LF stays as it is.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    // NUL bytes are dropped, since a window text ends at the first one.
    if (text[i]) out += text[i];
  }
  return out;
}

void TWizard::ShowLicense() {
  frame_.BeginPage(texts_.Get("LicenseTitle"), texts_.Get("LicenseSubtitle"));
  std::string text = LicenseText();
  if (text.empty()) text = texts_.Format("LicenseMissing", {engine_.Var("LicenseFile")});
  // Room for the two radios is set aside before the memo takes the rest. With a text height of 13
  // that is 2 * (13 + 8) = 42, and 8 more for the gap.
  const int radios = 2 * (frame_.TextHeight("Ag", 400, frame_.Font()) + 8);
  HWND memo = frame_.Memo(ID_LICENSE_TEXT, text, frame_.Remaining() - radios - 8);
  // The answer is kept in licenseAccepted_, so it is still checked when the user comes back to
  // this page.
  frame_.Radio(ID_LICENSE_ACCEPT, texts_.Get("LicenseAccept"), true, licenseAccepted_);
  frame_.Radio(ID_LICENSE_DECLINE, texts_.Get("LicenseDecline"), false, !licenseAccepted_);
  frame_.EndPage(memo);
  // The dialog manager selects an edit's whole text when it takes the focus: the agreement is
  // read from its start.
  SendMessageA(memo, EM_SETSEL, 0, 0);
  SendMessageA(memo, EM_SCROLLCARET, 0, 0);
}

void TWizard::ShowPassword() {
  frame_.BeginPage(texts_.Get("PasswordTitle"), texts_.Get("PasswordSubtitle"));
  frame_.Text(texts_.Get("PasswordText"));
  HWND edit = frame_.Edit(ID_PASSWORD, "", ES_PASSWORD, frame_.PageWidth() / 2);
  frame_.EndPage(edit);
}

bool TWizard::LeavePassword() {
  if (engine_.SetPassword(frame_.GetText(ID_PASSWORD))) return true;
  Tell(texts_.Get("PasswordWrong"));
  frame_.SetText(ID_PASSWORD, "");
  // WM_NEXTDLGCTL, unlike a bare SetFocus, keeps the dialog's default button in step with the
  // focus.
  SendMessageA(frame_.Handle(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(frame_.Item(ID_PASSWORD)), TRUE);
  return false;
}

// ---- install folder ----------------------------------------------------------------------------

void TWizard::ShowFolder() {
  frame_.BeginPage(texts_.Get("FolderTitle"), texts_.Get("FolderSubtitle"));
  frame_.Text(texts_.Get("FolderText"));
  HWND edit = frame_.EditWithButton(ID_FOLDER, engine_.Var("InstallPath"), ID_FOLDER_BROWSE, texts_.Get("Browse"));
  frame_.Gap(8);
  frame_.Text(texts_.Format("SpaceRequired", {FormatSize(engine_.SetupSize())}), ID_SPACE_REQUIRED);
  frame_.Text(texts_.Format("SpaceFree", {std::string("-")}), ID_SPACE_FREE);
  // Needs the folder box and the free space text to exist, so it comes after both; until then the
  // dash stands in.
  UpdateSpace();
  frame_.EndPage(edit);
}

void TWizard::UpdateSpace() {
  const long long free = FreeKB(Trimmed(frame_.GetText(ID_FOLDER)));
  frame_.SetText(ID_SPACE_FREE, texts_.Format("SpaceFree", {free < 0 ? std::string("-") : FormatSize(free)}));
}

bool TWizard::LeaveFolder() {
  const std::string folder = Trimmed(frame_.GetText(ID_FOLDER));
  if (folder.empty()) {
    Tell(texts_.Get("FolderEmpty"));
    return false;
  }
  const long long free = FreeKB(folder);
  const long long needed = engine_.SetupSize();
  // An unknown free space (-1) does not stop the user. Equal sizes do: 5000 KB needed with 5000 KB
  // free is refused.
  if (free >= 0 && needed >= free) {
    Tell(texts_.Format("FolderNoRoom", {folder, FormatSize(needed), FormatSize(free)}));
    return false;
  }
  // Set after both checks, so a refused folder does not reach the engine.
  engine_.SetVar("InstallPath", folder);
  return true;
}

void TWizard::BrowseFolder() {
  // Must outlive the dialog call, since bi holds a pointer into it.
  const std::string title = texts_.Get("FolderBrowse");
  char path[MAX_PATH] = {};
  BROWSEINFOA bi{};
  bi.hwndOwner = frame_.Handle();
  bi.pszDisplayName = path;
  bi.lpszTitle = title.c_str();
  bi.ulFlags = BIF_RETURNONLYFSDIRS;
  const HRESULT co = CoInitialize(nullptr);
  LPITEMIDLIST list = SHBrowseForFolderA(&bi);
  if (list) {
    if (SHGetPathFromIDListA(list, path)) {
      // The product's own folder name is kept below the chosen folder.
      std::string current = Trimmed(frame_.GetText(ID_FOLDER));
      const size_t slash = current.find_last_of('\\');
      std::string chosen = path;
      if (slash != std::string::npos && slash + 1 < current.size()) {
        if (!chosen.empty() && chosen.back() != '\\') chosen += '\\';
        chosen += current.substr(slash + 1);
      }
      frame_.SetText(ID_FOLDER, chosen);
    }
    // The caller owns the item list the shell returns and must free it.
    CoTaskMemFree(list);
  }
  // A successful CoInitialize, S_FALSE included, needs its CoUninitialize; a failed one must not
  // be balanced.
  if (SUCCEEDED(co)) CoUninitialize();
}

// ---- ready, progress, finish -------------------------------------------------------------------

void TWizard::ShowReady() {
  const TMode mode = Mode();
  const char* title = mode == TMode::Remove ? "ReadyRemoveTitle" : mode == TMode::Repair ? "ReadyRepairTitle"
                      : mode == TMode::Modify ? "ReadyModifyTitle" : "ReadyTitle";
  const char* text = mode == TMode::Remove ? "ReadyRemoveText" : mode == TMode::Repair ? "ReadyRepairText"
                     : mode == TMode::Modify ? "ReadyModifyText" : "ReadyText";
  frame_.BeginPage(texts_.Get(title), texts_.Get("ReadySubtitle"));
  frame_.Text(texts_.Get(text), ID_READY_TEXT);
  std::string summary;
  auto line = [&](const char* key, const std::string& value) {
    // An item without a value leaves no heading behind in the summary.
    if (value.empty()) return;
    summary += texts_.Get(key);
    summary += "\r\n      ";
    summary += value;
    summary += "\r\n\r\n";
  };
  line("SummaryFolder", engine_.Var("InstallPath"));
  if (mode != TMode::Remove) {
    line("SummaryType", ActiveTypeName());
    line("SummaryFeatures", SelectedFeatureNames());
    line("SummarySpace", FormatSize(engine_.SetupSize()));
  }
  frame_.Memo(ID_SUMMARY, summary, frame_.Remaining());
  frame_.EndPage(frame_.Item(ID_NEXT));
}

void TWizard::ShowProgress() {
  const bool removing = Mode() == TMode::Remove;
  frame_.BeginPage(texts_.Get(removing ? "ProgressRemoveTitle" : "ProgressTitle"),
                   texts_.Get(removing ? "ProgressRemoveSubtitle" : "ProgressSubtitle"));
  const int line = frame_.TextHeight("Ag", 400, frame_.Font());
  // Fixed-height lines: the texts change while the page is shown.
  HWND action = frame_.Text(texts_.Get("ProgressStart"), ID_PROGRESS_ACTION);
  // SS_NOPREFIX keeps an & in the text from turning into an underlined letter.
  SetWindowLongA(action, GWL_STYLE, GetWindowLongA(action, GWL_STYLE) | SS_NOPREFIX | SS_ENDELLIPSIS);
  HWND item = frame_.Text(" ", ID_PROGRESS_ITEM);
  // SS_PATHELLIPSIS shortens a long path in its middle, so the file name stays readable.
  SetWindowLongA(item, GWL_STYLE, GetWindowLongA(item, GWL_STYLE) | SS_NOPREFIX | SS_PATHELLIPSIS);
  (void)line;
  frame_.Progress(ID_PROGRESS_BAR);
  frame_.EndPage(frame_.Item(ID_CANCEL));
}

// Builds the last page directly, because Show has no page to build for TPage::Finish. It does not
// wait: the callers run the modal loop afterwards and set finishShown_.
void TWizard::ShowFinish(bool succeeded) {
  page_ = TPage::Finish;
  history_.clear();
  const bool removing = Mode() == TMode::Remove;
  const char* title = !succeeded ? "FailTitle" : removing ? "FinishRemoveTitle" : "FinishTitle";
  const char* text = !succeeded ? (removing ? "FailRemoveText" : "FailText") : removing ? "FinishRemoveText" : "FinishText";
  frame_.BeginPage(texts_.Get(title), texts_.Get("Product"));
  frame_.Text(texts_.Get(text), ID_FINISH_TEXT);
  // Called after page_ is set, which selects the button row, and before Next gets the focus, since
  // the progress page had switched that button off.
  UpdateButtons();
  frame_.EndPage(frame_.Item(ID_NEXT));
  frame_.Refresh();
}

}  // namespace wizard
