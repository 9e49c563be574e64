/*
 * Builds a dialog template in a buffer of 16-bit words and has Windows create the modeless dialog
 * from it. The order of the calls is the layout: header, font, then the three items, each starting
 * on a 32-bit boundary. The buffer is a local, needed only until the creating call returns.
 */
#include "ui/presetupdialog.h"

#include "sys/win.h"

#include <commctrl.h>

#include <string>
#include <vector>

namespace ky {

const char kPresetupText[] =
    "Setup is preparing the Ombrix Wizard which will guide you through the program setup process. Please wait.";

namespace {

// A dialog template in memory (the layout of a DIALOG resource): 16-bit words, items aligned
// on 32-bit boundaries.
class TDialogTemplate {
public:
  void Word(WORD w) { words_.push_back(w); }
  void Dword(DWORD d) {
    Word(LOWORD(d));
    Word(HIWORD(d));
  }
  void Text(const char* text) {
    // The length -1 makes n count the terminating zero; on failure one zero remains, an empty
    // string.
    const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring wide(n > 0 ? n : 1, L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
    for (wchar_t c : wide) Word(WORD(c));  // includes the terminating zero
  }
  void Align() {
    // An odd count of words is two bytes short: 33 words (66 bytes) become 34 (68).
    if (words_.size() % 2) Word(0);
  }
  void Item(DWORD style, short x, short y, short cx, short cy, WORD id, const char* className, WORD classAtom,
            const char* title) {
    Align();
    Dword(style | WS_CHILD | WS_VISIBLE);
    Dword(0);  // extended style
    for (short v : {x, y, cx, cy}) Word(WORD(v));
    Word(id);
    if (className) {
      Text(className);
    } else {
      Word(0xFFFF);
      Word(classAtom);
    }
    Text(title);
    Word(0);  // no creation data
  }
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
  std::vector<WORD> words_;
};

constexpr WORD kStaticAtom = 0x0082;

// TRUE for WM_INITDIALOG lets Windows set the default focus; FALSE leaves other messages to its
// default handling.
INT_PTR CALLBACK PresetupDialogProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

}  // namespace

HWND CreatePresetupDialog(HWND owner) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&icc);
  TDialogTemplate t;
  t.Dword(DS_SETFONT | DS_MODALFRAME | DS_3DLOOK | DS_CENTER | DS_SETFOREGROUND | WS_POPUP | WS_CAPTION);
  t.Dword(0);  // extended style
  // Must match the number of Item calls below.
  t.Word(3);   // items
  for (short v : {0, 0, 200, 70}) t.Word(WORD(v));
  t.Word(0);  // no menu
  t.Word(0);  // the dialog class
  t.Text("");
  // Point size and font name are read only because DS_SETFONT is set.
  t.Word(8);
  t.Text("MS Sans Serif");
  t.Item(SS_ICON, 10, 15, 23, 23, kPresetupIconId, nullptr, kStaticAtom, "MAINICON");
  t.Item(0, 42, 52, 149, 10, kPresetupProgressId, PROGRESS_CLASSA, 0, "");
  t.Item(SS_LEFT | SS_NOPREFIX, 42, 11, 149, 34, kPresetupTextId, nullptr, kStaticAtom, kPresetupText);
  return CreateDialogIndirectParamA(GetModuleHandleA(nullptr), t.get(), owner, PresetupDialogProc, 0);
}

}  // namespace ky
