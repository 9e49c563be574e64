// The questions asked while the installation runs: a file version conflict, a missing package
// file, and the restart at the end. Each is a small dialog of its own, owned by the wizard.
#include <shlobj.h>

#include "wizard.h"

namespace wizard {

namespace {

// Buttons number upward from ID_ASK_BUTTON, so the four of a version conflict get 4010 to 4013 and
// AskProc finds the index by subtraction. A new fixed id must stay below 4010, and 4004 is taken
// by the label.
enum { ID_ASK_TEXT = 4001, ID_ASK_EDIT = 4002, ID_ASK_BROWSE = 4003, ID_ASK_BUTTON = 4010 };

// One question, filled in by the caller and kept on its stack while the modal dialog runs, so
// AskProc can hold a plain pointer to it. The answer is the index of the chosen button, or -1 when
// the dialog was closed without one.
struct TAskDialog {
  std::string caption, text, label, browse, browseTitle;
  std::vector<std::string> buttons;
  bool edit = false;
  std::string value;  // the edit's text, in and out
  int answer = -1;
};

// The three words must directly follow the dialog header: left at zero they mean no menu, the
// standard dialog class and an empty title. Windows requires the template to be aligned to four
// bytes.
struct alignas(4) TTemplate {
  DLGTEMPLATE dlg;
  WORD menu, cls, title;
};

// The caller owns the returned font and has to delete it.
HFONT DialogFont() {
  NONCLIENTMETRICSA m{};
  // The size stops after lfMessageFont, leaving out the field that newer headers append, because
  // older Windows versions reject the longer record.
  m.cbSize = offsetof(NONCLIENTMETRICSA, lfMessageFont) + sizeof(LOGFONTA);
  SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, m.cbSize, &m, 0);
  return CreateFontIndirectA(&m.lfMessageFont);
}

// Returns the height of the text wrapped at the given width, or with wrap off its width on one
// line. Empty text is measured as a space, so it still has the height of a line.
int Measure(HWND hwnd, HFONT font, const std::string& text, int width, bool wrap) {
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, font);
  RECT r{0, 0, width, 0};
  DrawTextA(dc, text.empty() ? " " : text.c_str(), -1, &r, DT_CALCRECT | (wrap ? DT_WORDBREAK : DT_SINGLELINE));
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return wrap ? r.bottom : r.right;
}

// Puts the chosen folder into the edit. A cancelled selection, or an item without a file system
// path, leaves the edit as it was.
void Browse(HWND owner, TAskDialog& ask) {
  char path[MAX_PATH] = {};
  BROWSEINFOA bi{};
  bi.hwndOwner = owner;
  bi.pszDisplayName = path;
  bi.lpszTitle = ask.browseTitle.c_str();
  bi.ulFlags = BIF_RETURNONLYFSDIRS;
  const HRESULT co = CoInitialize(nullptr);
  if (LPITEMIDLIST list = SHBrowseForFolderA(&bi)) {
    if (SHGetPathFromIDListA(list, path)) SetDlgItemTextA(owner, ID_ASK_EDIT, path);
    CoTaskMemFree(list);
  }
  // CoInitialize also succeeds when COM was already running on this thread, and each success needs
  // its own CoUninitialize; a failed call must not be balanced.
  if (SUCCEEDED(co)) CoUninitialize();
}

// The question arrives as the parameter of WM_INITDIALOG and is kept in the window's user data.
// Messages that come earlier find a null pointer there, so only the command branch, which needs
// the controls to exist, uses it.
INT_PTR CALLBACK AskProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* ask = reinterpret_cast<TAskDialog*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_INITDIALOG: {
      ask = reinterpret_cast<TAskDialog*>(lp);
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, lp);
      SetWindowTextA(hwnd, ask->caption.c_str());
      HFONT font = DialogFont();
      SetPropA(hwnd, "font", font);
      const int margin = 14, width = 400;
      auto add = [&](const char* cls, const std::string& text, DWORD style, DWORD ex, int x, int y, int w, int h, int id) {
        HWND c = CreateWindowExA(ex, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, w, h, hwnd,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
        SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        return c;
      };
      // From here y is the running top edge: each part is placed at y and then moves it down by
      // its own height and a gap, so parts that are left out take no space.
      int y = margin;
      const int th = Measure(hwnd, font, ask->text, width, true);
      add("STATIC", ask->text, SS_LEFT | SS_NOPREFIX, 0, margin, y, width, th, ID_ASK_TEXT);
      y += th + 10;
      const int line = Measure(hwnd, font, "Ag", 100, true);
      if (ask->edit) {
        // The text's width plus 24 pixels of padding, but at least 84: a text of 50 gives 84, one
        // of 70 gives 94.
        const int bw = Measure(hwnd, font, ask->browse, 0, false) + 24 < 84 ? 84 : Measure(hwnd, font, ask->browse, 0, false) + 24;
        if (!ask->label.empty()) {
          add("STATIC", ask->label, SS_LEFT, 0, margin, y, width, line, 4004);
          y += line + 4;
        }
        // Edit and button share the 400 pixels: with a button of 84 the edit gets 308, followed by
        // a gap of 8.
        add("EDIT", ask->value, ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, margin, y, width - bw - 8, line + 8, ID_ASK_EDIT);
        add("BUTTON", ask->browse, BS_PUSHBUTTON | WS_TABSTOP, 0, margin + width - bw, y - 1, bw, line + 10, ID_ASK_BROWSE);
        y += line + 20;
      }
      // The buttons, right-aligned in one row, each as wide as its text needs.
      std::vector<int> widths;
      int total = 0;
      for (const auto& b : ask->buttons) {
        const int w = Measure(hwnd, font, b, 0, false) + 24;
        widths.push_back(w < 84 ? 84 : w);
        total += widths.back() + 6;
      }
      // The wider of the text column and the button row decides. Two buttons of 84 make total 180,
      // so clientW is 414 + 14 = 428 and x starts at 428 - 14 - 180 + 6 = 240. The added 6 cancels
      // the gap counted after the last button, which therefore ends at 414, level with the text.
      const int clientW = (total + margin > width + margin ? total + margin : width + margin) + margin;
      int x = clientW - margin - total + 6;
      for (size_t i = 0; i < ask->buttons.size(); ++i) {
        add("BUTTON", ask->buttons[i], (i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP, 0, x, y, widths[i], 24,
            ID_ASK_BUTTON + static_cast<int>(i));
        x += widths[i] + 6;
      }
      RECT r{0, 0, clientW, y + 24 + margin};
      // Grows the client size by caption and borders. The left and top edges become negative, so
      // the window's size has to be taken as differences.
      AdjustWindowRectEx(&r, GetWindowLongA(hwnd, GWL_STYLE), FALSE, GetWindowLongA(hwnd, GWL_EXSTYLE));
      RECT owner{};
      HWND parent = GetParent(hwnd);
      if (parent) GetWindowRect(parent, &owner);
      else SystemParametersInfoA(SPI_GETWORKAREA, 0, &owner, 0);
      const int w = r.right - r.left, h = r.bottom - r.top;
      SetWindowPos(hwnd, nullptr, owner.left + (owner.right - owner.left - w) / 2,
                   owner.top + (owner.bottom - owner.top - h) / 2, w, h, SWP_NOZORDER);
      SendMessageA(hwnd, DM_SETDEFID, ID_ASK_BUTTON, 0);
      SetFocus(GetDlgItem(hwnd, ask->edit ? ID_ASK_EDIT : ID_ASK_BUTTON));
      // FALSE keeps the focus set above; TRUE would let the dialog manager move it to the first
      // tab stop.
      return FALSE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wp);
      if (id == ID_ASK_BROWSE) {
        Browse(hwnd, *ask);
      } else if (id >= ID_ASK_BUTTON && id < ID_ASK_BUTTON + static_cast<int>(ask->buttons.size())) {
        ask->answer = id - ID_ASK_BUTTON;
      } else if (id == IDCANCEL) {
        ask->answer = -1;
      } else if (id == IDOK) {
        ask->answer = 0;
      } else {
        // Notifications from the edit, such as each change of its text, end here and must not
        // close the dialog.
        return FALSE;
      }
      if (id != ID_ASK_BROWSE) {
        // The text has to be read while the edit still exists. It is cut at 519 characters, and in
        // a dialog without an edit the value becomes empty.
        char buf[MAX_PATH * 2] = {};
        GetDlgItemTextA(hwnd, ID_ASK_EDIT, buf, sizeof buf);
        ask->value = buf;
        EndDialog(hwnd, 0);
      }
      return TRUE;
    }
    case WM_DESTROY:
      // The controls use this font until the dialog goes, so it is freed here, together with the
      // window property that held it.
      if (HANDLE font = RemovePropA(hwnd, "font")) DeleteObject(font);
      return FALSE;
  }
  return FALSE;
}

// The size in the template is provisional, as AskProc computes the real one before the dialog is
// shown. If the dialog can't be created, the answer stays -1 and counts as closed.
int RunAsk(HWND owner, TAskDialog& ask) {
  TTemplate t{};
  t.dlg.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.dlg.cx = 100;
  t.dlg.cy = 50;
  DialogBoxIndirectParamA(GetModuleHandleA(nullptr), &t.dlg, owner, AskProc, reinterpret_cast<LPARAM>(&ask));
  return ask.answer;
}

}  // namespace

int TWizard::FileConflict(const std::string& path) {
  if (Silent()) return 0;  // the engine keeps its current choice
  // Loads the language from the engine's variable when none has been chosen for the texts yet.
  if (texts_.Language().empty()) texts_.SetLanguage(engine_.Var("LangID"));
  TAskDialog ask;
  ask.caption = texts_.Get("ConflictCaption");
  ask.text = texts_.Format("ConflictText", {path});
  ask.buttons = {texts_.Get("ConflictKeep"), texts_.Get("ConflictOverwrite"), texts_.Get("ConflictKeepAll"),
                  texts_.Get("ConflictOverwriteAll")};
  const int answer = RunAsk(frame_.Handle(), ask);
  // Buttons count from 0 and the engine's answers from 1, so the second button gives 2. Closing
  // the dialog gives 1, the choice that keeps the existing file.
  return answer < 0 ? 1 : answer + 1;  // 1 keep, 2 overwrite, 3 keep all, 4 overwrite all
}

int TWizard::GetPackage(const std::string& file, const std::string& folder, int result) {
  if (Silent()) return 0;  // not found: the engine aborts
  if (texts_.Language().empty()) texts_.SetLanguage(engine_.Var("LangID"));
  TAskDialog ask;
  ask.caption = texts_.Get("PackageCaption");
  ask.text = texts_.Format("PackageText", {file});
  ask.label = texts_.Get("FolderText");
  ask.browse = texts_.Get("Browse");
  ask.browseTitle = ask.text;
  ask.edit = true;
  ask.value = folder;
  ask.buttons = {texts_.Get("OK"), texts_.Get("Cancel")};
  // Only the first button, or Enter, gives 0. An emptied edit is treated like Cancel, so the
  // engine never receives an empty folder.
  if (RunAsk(frame_.Handle(), ask) != 0 || ask.value.empty()) return 0;
  engine_.SetResult(result, ask.value);
  return 1;
}

void TWizard::QueryReboot() {
  if (Silent()) return;
  if (texts_.Language().empty()) texts_.SetLanguage(engine_.Var("LangID"));
  const int answer = MessageBoxA(frame_.Handle(), texts_.Get("RebootText").c_str(), texts_.Get("Caption").c_str(),
                                 MB_YESNO | MB_ICONQUESTION);
  // The answer goes back through a variable; in a silent run it keeps whatever value it had.
  engine_.SetVar("Reboot", answer == IDYES ? "1" : "0");
}

}  // namespace wizard
