/*
 * Builds a dialog window in code and runs its messages, passing clicks, notifications and cancel
 * requests to the IFrameHandler given to TFrame. Create makes the window, its fonts and the fixed
 * controls, and leaves it hidden. A page is then built by BeginPage, the control methods and
 * EndPage: y_ is the top of the next control, and page_ lists the controls the next BeginPage
 * destroys. Messages go from RunModal or Pump through IsDialogMessageA and DialogProc to Handle.
 * EndModal and Destroy both set done_, which ends RunModal; Destroy also frees the fonts, brush
 * and icon.
 */
#include "frame.h"

#include <commctrl.h>

namespace wizard {

using namespace layout;

namespace {

// An empty dialog template: the controls are created at run time.
struct alignas(4) TTemplate {
  DLGTEMPLATE dlg;
  // Three zero words must follow the header: no menu, the standard dialog class and an empty
  // title.
  WORD menu, cls, title;
};

HFONT MessageFont(bool bold) {
  NONCLIENTMETRICSA m{};
  m.cbSize = sizeof m;
  if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0)) {
    // Windows before Vista know no padded-border field; retry with the older size.
    m.cbSize = offsetof(NONCLIENTMETRICSA, lfMessageFont) + sizeof(LOGFONTA);
    SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, m.cbSize, &m, 0);
  }
  if (bold) m.lfMessageFont.lfWeight = FW_BOLD;
  return CreateFontIndirectA(&m.lfMessageFont);
}

constexpr int kLineGap = 8, kButtonW = 84, kButtonH = 24;

}  // namespace

// Takes over the icon, which Destroy later frees. While the window exists, a further call returns
// true and ignores its arguments.
bool TFrame::Create(const std::string& caption, const std::string& product, HICON icon) {
  if (hwnd_) return true;
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_TREEVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  InitCommonControlsEx(&icc);
  font_ = MessageFont(false);
  bold_ = MessageFont(true);
  white_ = CreateSolidBrush(RGB(255, 255, 255));
  icon_ = icon;
  TTemplate t{};
  // Without WS_VISIBLE the dialog stays hidden until the first EndPage shows it. The cx and cy
  // below are in dialog units and give way to a size in pixels once the window exists.
  t.dlg.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME | WS_CLIPCHILDREN;
  t.dlg.cx = 100;
  t.dlg.cy = 100;
  hwnd_ = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), &t.dlg, nullptr, DialogProc,
                                     reinterpret_cast<LPARAM>(this));
  if (!hwnd_) return false;
  RECT r{0, 0, kWidth, kHeight};
  AdjustWindowRectEx(&r, GetWindowLongA(hwnd_, GWL_STYLE), FALSE, GetWindowLongA(hwnd_, GWL_EXSTYLE));
  const int w = r.right - r.left, h = r.bottom - r.top;
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  SetWindowPos(hwnd_, nullptr, work.left + (work.right - work.left - w) / 2, work.top + (work.bottom - work.top - h) / 2,
               w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  // Needs hwnd_, the fonts and icon_, and must come before SetCaption, which writes into a label
  // made here.
  Layout();
  SetCaption(caption, product);
  if (icon_) {
    SendMessageA(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  }
  return true;
}

// Adds the controls that stay for the window's life. They are not put in page_, so ClearPage
// leaves them alone.
void TFrame::Layout() {
  const int iconSize = 32;
  Add("STATIC", "", SS_ICON | SS_CENTERIMAGE, 0, kWidth - kMargin - iconSize, (kBanner - iconSize) / 2, iconSize,
      iconSize, ID_BANNER_ICON, nullptr);
  if (icon_) SendDlgItemMessageA(hwnd_, ID_BANNER_ICON, STM_SETICON, reinterpret_cast<WPARAM>(icon_), 0);
  const int textW = kWidth - 2 * kMargin - iconSize - 8;
  const int line = TextHeight("Ag", 1000, font_);
  Add("STATIC", "", SS_LEFT | SS_NOPREFIX, 0, kMargin, 6, textW, line, ID_BANNER_PRODUCT, font_);
  Add("STATIC", "", SS_LEFT | SS_NOPREFIX, 0, kMargin, 8 + line, textW, line + 2, ID_BANNER_TITLE, bold_);
  // The subtitle gets the rest of the banner: it starts at 12 + 2 * line and ends at 60, two
  // pixels above the etched line at 62.
  Add("STATIC", "", SS_LEFT | SS_NOPREFIX, 0, kMargin + 12, 12 + 2 * line, textW - 12, kBanner - 14 - 2 * line,
      ID_BANNER_SUBTITLE, font_);
  Add("STATIC", "", SS_ETCHEDHORZ, 0, 0, kBanner, kWidth, 2, 1010, nullptr);
  Add("STATIC", "", SS_ETCHEDHORZ, 0, 0, kHeight - kButtonBar, kWidth, 2, 1011, nullptr);
  const int by = kHeight - kButtonBar + (kButtonBar - kButtonH) / 2;
  Add("BUTTON", "", BS_PUSHBUTTON | WS_TABSTOP, 0, 0, by, kButtonW, kButtonH, ID_BACK, font_);
  Add("BUTTON", "", BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 0, by, kButtonW, kButtonH, ID_NEXT, font_);
  Add("BUTTON", "", BS_PUSHBUTTON | WS_TABSTOP, 0, 0, by, kButtonW, kButtonH, ID_CANCEL, font_);
  SendMessageA(hwnd_, DM_SETDEFID, ID_NEXT, 0);
}

void TFrame::SetCaption(const std::string& caption, const std::string& product) {
  SetWindowTextA(hwnd_, caption.c_str());
  SetText(ID_BANNER_PRODUCT, product);
}

// The window goes first because its controls still use the fonts and the brush. Handles are
// cleared, so the destructor can call this again; page_ needs only clearing, as child windows die
// with their parent.
void TFrame::Destroy() {
  if (hwnd_) {
    DestroyWindow(hwnd_);
    hwnd_ = nullptr;
  }
  page_.clear();
  if (font_) DeleteObject(font_);
  if (bold_) DeleteObject(bold_);
  if (white_) DeleteObject(white_);
  if (icon_) DestroyIcon(icon_);
  font_ = bold_ = nullptr;
  white_ = nullptr;
  icon_ = nullptr;
  done_ = true;
}

// Does not record the control in page_; the page methods do that themselves. A null font leaves
// the control with its default one.
HWND TFrame::Add(const char* cls, const std::string& text, DWORD style, DWORD exStyle, int x, int y, int w, int h,
                 int id, HFONT font) {
  HWND c = CreateWindowExA(exStyle, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, w, h, hwnd_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
  if (c && font) SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return c;
}

int TFrame::TextHeight(const std::string& text, int width, HFONT font) const {
  HDC dc = GetDC(hwnd_);
  HGDIOBJ old = SelectObject(dc, font);
  RECT r{0, 0, width, 0};
  // Empty text is measured as a space so that it still gets one line's height.
  DrawTextA(dc, text.empty() ? " " : text.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
  SelectObject(dc, old);
  ReleaseDC(hwnd_, dc);
  return r.bottom;
}

int TFrame::TextWidth(const std::string& text, HFONT font) const {
  HDC dc = GetDC(hwnd_);
  HGDIOBJ old = SelectObject(dc, font);
  RECT r{0, 0, 0, 0};
  DrawTextA(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE);
  SelectObject(dc, old);
  ReleaseDC(hwnd_, dc);
  return r.right;
}

void TFrame::ClearPage() {
  for (HWND c : page_) DestroyWindow(c);
  page_.clear();
  nextId_ = ID_PAGE_FIRST + 500;
}

void TFrame::BeginPage(const std::string& title, const std::string& subtitle) {
  ClearPage();
  SetText(ID_BANNER_TITLE, title);
  SetText(ID_BANNER_SUBTITLE, subtitle);
  y_ = kBanner + 16;
}

int TFrame::PageWidth() const { return kWidth - 2 * kMargin; }
int TFrame::Remaining() const { return kHeight - kButtonBar - 10 - y_; }

HWND TFrame::Text(const std::string& text, int id, int indent) {
  const int w = PageWidth() - indent;
  const int h = TextHeight(text, w, font_);
  HWND c = Add("STATIC", text, SS_LEFT, 0, kMargin + indent, y_, w, h, id ? id : nextId_++, font_);
  page_.push_back(c);
  y_ += h + kLineGap;
  return c;
}

HWND TFrame::Edit(int id, const std::string& text, DWORD style, int width) {
  const int h = TextHeight("Ag", 100, font_) + 8;
  HWND c = Add("EDIT", text, ES_AUTOHSCROLL | WS_TABSTOP | style, WS_EX_CLIENTEDGE, kMargin, y_,
               width ? width : PageWidth(), h, id, font_);
  page_.push_back(c);
  y_ += h + kLineGap;
  return c;
}

HWND TFrame::EditWithButton(int id, const std::string& text, int buttonId, const std::string& buttonText) {
  const int h = TextHeight("Ag", 100, font_) + 8;
  // With a caption 70 pixels wide the button gets 94 and the edit field 476 - 94 - 8 = 374, with 8
  // pixels between them. Short captions get kButtonW.
  const int bw = TextWidth(buttonText, font_) + 24 > kButtonW ? TextWidth(buttonText, font_) + 24 : kButtonW;
  HWND c = Add("EDIT", text, ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, kMargin, y_, PageWidth() - bw - 8, h,
               id, font_);
  page_.push_back(c);
  HWND b = Add("BUTTON", buttonText, BS_PUSHBUTTON | WS_TABSTOP, 0, kMargin + PageWidth() - bw, y_ - 1, bw,
               h + 2 > kButtonH ? h + 2 : kButtonH, buttonId, font_);
  page_.push_back(b);
  y_ += (h + 2 > kButtonH ? h + 2 : kButtonH) + kLineGap;
  return c;
}

HWND TFrame::Radio(int id, const std::string& text, bool firstOfGroup, bool checked, int indent) {
  const int box = GetSystemMetrics(SM_CXMENUCHECK) + 6;
  const int w = PageWidth() - indent;
  const int h = TextHeight(text, w - box, font_) + 4;
  // WS_GROUP starts a set of radio buttons that exclude one another; the set runs to the next
  // control with that style. Labels from Text carry none, so they can stand between the buttons.
  HWND c = Add("BUTTON", text, BS_AUTORADIOBUTTON | BS_MULTILINE | BS_TOP | WS_TABSTOP | (firstOfGroup ? WS_GROUP : 0),
               0, kMargin + indent, y_, w, h, id, font_);
  if (checked) SendMessageA(c, BM_SETCHECK, BST_CHECKED, 0);
  page_.push_back(c);
  y_ += h + 4;
  return c;
}

HWND TFrame::Check(int id, const std::string& text, bool checked) {
  const int box = GetSystemMetrics(SM_CXMENUCHECK) + 6;
  const int h = TextHeight(text, PageWidth() - box, font_) + 4;
  HWND c = Add("BUTTON", text, BS_AUTOCHECKBOX | BS_MULTILINE | BS_TOP | WS_TABSTOP | WS_GROUP, 0, kMargin, y_,
               PageWidth(), h, id, font_);
  if (checked) SendMessageA(c, BM_SETCHECK, BST_CHECKED, 0);
  page_.push_back(c);
  y_ += h + 4;
  return c;
}

HWND TFrame::Combo(int id, int height) {
  HWND c = Add("COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP | WS_GROUP, 0, kMargin, y_, PageWidth() / 2,
               height, id, font_);
  page_.push_back(c);
  // The height passed in includes the drop-down list, so y_ moves by the closed box's real height
  // instead.
  RECT r{};
  GetWindowRect(c, &r);
  y_ += (r.bottom - r.top) + kLineGap;
  return c;
}

HWND TFrame::Memo(int id, const std::string& text, int height) {
  HWND c = Add("EDIT", text, ES_MULTILINE | ES_READONLY | WS_VSCROLL | WS_TABSTOP | WS_GROUP, WS_EX_CLIENTEDGE,
               kMargin, y_, PageWidth(), height, id, font_);
  page_.push_back(c);
  y_ += height + kLineGap;
  return c;
}

// Leaves y_ where it is so that Beside can fill the space to the right; the caller then moves on
// with Gap.
HWND TFrame::Tree(int id, int height, int width) {
  HWND c = Add(WC_TREEVIEWA, "", TVS_HASLINES | TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SHOWSELALWAYS | WS_TABSTOP |
               WS_GROUP, WS_EX_CLIENTEDGE, kMargin, y_, width, height, id, font_);
  page_.push_back(c);
  return c;
}

HWND TFrame::Beside(HWND left, int id, const std::string& text, int height) {
  RECT r{};
  GetWindowRect(left, &r);
  POINT p{r.right, r.top};
  ScreenToClient(hwnd_, &p);
  // A tree 261 pixels wide ends at 283, so the label starts at 295 and gets 498 - 295 = 203
  // pixels, up to the right margin.
  const int x = p.x + 12;
  HWND c = Add("STATIC", text, SS_LEFT, 0, x, p.y, kMargin + PageWidth() - x, height, id, font_);
  page_.push_back(c);
  return c;
}

HWND TFrame::Progress(int id) {
  HWND c = Add(PROGRESS_CLASSA, "", PBS_SMOOTH, 0, kMargin, y_, PageWidth(), 18, id, nullptr);
  SendMessageA(c, PBM_SETRANGE32, 0, 100);
  page_.push_back(c);
  y_ += 18 + kLineGap;
  return c;
}

// Finishes a page and shows the window if it is hidden. Focus goes to the control given, else to
// the page's first enabled tab stop, else to Next, else to Cancel.
void TFrame::EndPage(HWND focus) {
  // The buttons come last in the tab order.
  for (int id : {ID_BACK, ID_NEXT, ID_CANCEL})
    SetWindowPos(Item(id), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  if (!IsWindowVisible(hwnd_)) ShowWindow(hwnd_, SW_SHOW);
  HWND target = focus;
  if (!target)
    for (HWND c : page_)
      if ((GetWindowLongA(c, GWL_STYLE) & WS_TABSTOP) && IsWindowEnabled(c)) { target = c; break; }
  if (!target) target = IsWindowEnabled(Item(ID_NEXT)) ? Item(ID_NEXT) : Item(ID_CANCEL);
  SendMessageA(hwnd_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(target), TRUE);
}

void TFrame::SetButtons(const std::string& back, bool backOn, const std::string& next, bool nextOn,
                        const std::string& cancel, bool cancelOn) {
  // Right-aligned: Back, Next, a gap, Cancel; each at least the standard width.
  const std::string texts[3] = {back, next, cancel};
  const bool on[3] = {backOn, nextOn, cancelOn};
  const int ids[3] = {ID_BACK, ID_NEXT, ID_CANCEL};
  int widths[3];
  for (int i = 0; i < 3; ++i) {
    const int w = TextWidth(texts[i], font_) + 24;
    widths[i] = w > kButtonW ? w : kButtonW;
  }
  // x is the right edge still free, and the buttons are placed from the right. At standard width
  // Cancel spans 416 to 500, Next 320 to 404 and Back 234 to 318.
  int x = kWidth - kMargin + 2;
  const int by = kHeight - kButtonBar + (kButtonBar - kButtonH) / 2;
  for (int i = 2; i >= 0; --i) {
    x -= widths[i];
    HWND b = Item(ids[i]);
    SetWindowTextA(b, texts[i].c_str());
    SetWindowPos(b, nullptr, x, by, widths[i], kButtonH, SWP_NOZORDER | SWP_NOACTIVATE);
    // An empty caption hides the button, but its width still counts, so the others keep their
    // places.
    ShowWindow(b, texts[i].empty() ? SW_HIDE : SW_SHOWNA);
    EnableWindow(b, on[i]);
    x -= i == 2 ? 12 : 2;
  }
}

void TFrame::EnableNext(bool on) { EnableWindow(Item(ID_NEXT), on); }

void TFrame::Refresh() {
  RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void TFrame::SetText(int id, const std::string& text) { SetDlgItemTextA(hwnd_, id, text.c_str()); }

std::string TFrame::GetText(int id) const {
  HWND c = Item(id);
  if (!c) return {};
  // One extra character holds the terminator, and resize then drops it: for "abc" the buffer is 4
  // and the result 3.
  std::string s(static_cast<size_t>(GetWindowTextLengthA(c)) + 1, '\0');
  s.resize(static_cast<size_t>(GetWindowTextA(c, &s[0], static_cast<int>(s.size()))));
  return s;
}

// Ends on EndModal, Destroy or a quit message. Only EndModal sets result_, so the other two return
// the value it held before.
int TFrame::RunModal() {
  modal_ = true;
  done_ = false;
  MSG m;
  while (!done_ && hwnd_) {
    const BOOL got = GetMessageA(&m, nullptr, 0, 0);
    if (got <= 0) {
      if (got == 0) PostQuitMessage(static_cast<int>(m.wParam));  // keep the quit for the host's loop
      break;
    }
    // IsDialogMessageA handles Tab, Enter and Esc and dispatches what it takes, so only the rest
    // goes on below.
    if (!IsDialogMessageA(hwnd_, &m)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
  modal_ = false;
  return result_;
}

void TFrame::EndModal(int result) {
  result_ = result;
  done_ = true;
  PostMessageA(hwnd_, WM_NULL, 0, 0);  // wakes the loop
}

void TFrame::Pump() {
  MSG m;
  while (hwnd_ && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(m.wParam));
      // Without leaving here, the next PeekMessageA would fetch the reposted quit again and the
      // loop would not end.
      break;
    }
    if (!IsDialogMessageA(hwnd_, &m)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
}

INT_PTR CALLBACK TFrame::DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITDIALOG) {
    // Create passes its own object as lp. hwnd_ is set here because messages can reach Handle
    // before CreateDialogIndirectParamA returns.
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, lp);
    reinterpret_cast<TFrame*>(lp)->hwnd_ = hwnd;
    return FALSE;
  }
  auto* self = reinterpret_cast<TFrame*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  return self && self->hwnd_ == hwnd ? self->Handle(msg, wp, lp) : FALSE;
}

// A dialog procedure returns TRUE for handled and puts a message's own result in DWLP_MSGRESULT;
// WM_CTLCOLORSTATIC is an exception and returns its brush directly.
INT_PTR TFrame::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(wp);
      RECT r{};
      GetClientRect(hwnd_, &r);
      FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
      r.bottom = kBanner;
      FillRect(dc, &r, white_);
      SetWindowLongPtrA(hwnd_, DWLP_MSGRESULT, TRUE);
      return TRUE;
    }
    case WM_CTLCOLORSTATIC: {
      const int id = GetDlgCtrlID(reinterpret_cast<HWND>(lp));
      if (id >= ID_BANNER_TITLE && id <= ID_BANNER_ICON) {
        SetBkColor(reinterpret_cast<HDC>(wp), RGB(255, 255, 255));
        return reinterpret_cast<INT_PTR>(white_);
      }
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == ID_CANCEL) {
        // Esc arrives as ID_CANCEL too, so a hidden or disabled button has to be checked for here.
        if (IsWindowEnabled(Item(ID_CANCEL)) && IsWindowVisible(Item(ID_CANCEL))) handler_.OnCancelRequest();
        return TRUE;
      }
      handler_.OnCommand(LOWORD(wp), HIWORD(wp), reinterpret_cast<HWND>(lp));
      return TRUE;
    case WM_NOTIFY: {
      LRESULT r = handler_.OnNotify(reinterpret_cast<NMHDR*>(lp));
      SetWindowLongPtrA(hwnd_, DWLP_MSGRESULT, r);
      return TRUE;
    }
    case WM_CLOSE:
      // The close box acts as Cancel while that button is usable, else as Next, else it does
      // nothing. TRUE keeps the default handling away.
      if (IsWindowEnabled(Item(ID_CANCEL)) && IsWindowVisible(Item(ID_CANCEL))) handler_.OnCancelRequest();
      else if (IsWindowVisible(Item(ID_NEXT)) && IsWindowEnabled(Item(ID_NEXT)))
        handler_.OnCommand(ID_NEXT, BN_CLICKED, Item(ID_NEXT));
      return TRUE;
  }
  return FALSE;
}

}  // namespace wizard
