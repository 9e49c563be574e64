// The wizard's window: a dialog with a banner (page title, subtitle, product name and icon),
// the page area and the Back / Next / Cancel buttons. Pages are built into it control by
// control, top to bottom; each control is sized to its text so no text is cut off.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace wizard {

// Control identifiers a test driver or a project may rely on (docs/wizard.md).
enum : int {
  ID_BANNER_TITLE = 1001,
  ID_BANNER_SUBTITLE = 1002,
  ID_BANNER_PRODUCT = 1003,
  ID_BANNER_ICON = 1004,
  ID_BACK = 2001,
  ID_NEXT = 2002,
  ID_CANCEL = IDCANCEL,
  ID_PAGE_FIRST = 3000,  // page controls count up from here
};

class IFrameHandler {
public:
  virtual void OnCommand(int id, int code, HWND control) = 0;
  virtual LRESULT OnNotify(NMHDR* header) = 0;
  virtual void OnCancelRequest() = 0;  // Cancel, Esc, the close box

protected:
  ~IFrameHandler() = default;
};

class TFrame {
public:
  explicit TFrame(IFrameHandler& handler) : handler_(handler) {}
  ~TFrame() { Destroy(); }
  TFrame(const TFrame&) = delete;
  TFrame& operator=(const TFrame&) = delete;

  bool Create(const std::string& caption, const std::string& product, HICON icon);
  void Destroy();
  HWND Handle() const { return hwnd_; }
  bool Exists() const { return hwnd_ != nullptr; }
  void SetCaption(const std::string& caption, const std::string& product);

  // Page building: Begin clears the page area; controls follow from the top.
  void BeginPage(const std::string& title, const std::string& subtitle);
  HWND Text(const std::string& text, int id = 0, int indent = 0);  // wrapping label
  HWND Edit(int id, const std::string& text, DWORD style = 0, int width = 0);
  HWND EditWithButton(int id, const std::string& text, int buttonId, const std::string& buttonText);
  HWND Radio(int id, const std::string& text, bool firstOfGroup, bool checked, int indent = 0);
  HWND Check(int id, const std::string& text, bool checked);
  HWND Combo(int id, int height);
  HWND Memo(int id, const std::string& text, int height);  // read-only, scrolling
  HWND Tree(int id, int height, int width);
  HWND Progress(int id);
  HWND Beside(HWND left, int id, const std::string& text, int height);  // label right of a control
  void Gap(int pixels) { y_ += pixels; }
  int Remaining() const;  // pixels left in the page area
  int PageWidth() const;
  void EndPage(HWND focus = nullptr);

  void SetButtons(const std::string& back, bool backOn, const std::string& next, bool nextOn,
                  const std::string& cancel, bool cancelOn);
  void EnableNext(bool on);
  void Refresh();  // paints the whole window now, frame included
  void SetText(int id, const std::string& text);
  std::string GetText(int id) const;
  HWND Item(int id) const { return GetDlgItem(hwnd_, id); }

  // Runs the window's messages until EndModal; answers the value given to it.
  int RunModal();
  void EndModal(int result);
  bool InModal() const { return modal_; }
  void Pump();  // handles pending messages and returns

  HFONT Font() const { return font_; }
  HFONT BoldFont() const { return bold_; }
  // Height a text needs at the given width in the given font (word-wrapped).
  int TextHeight(const std::string& text, int width, HFONT font) const;
  int TextWidth(const std::string& text, HFONT font) const;

private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  INT_PTR Handle(UINT msg, WPARAM wp, LPARAM lp);
  HWND Add(const char* cls, const std::string& text, DWORD style, DWORD exStyle, int x, int y, int w, int h,
           int id, HFONT font);
  void Layout();
  void ClearPage();

  IFrameHandler& handler_;
  HWND hwnd_ = nullptr;
  HFONT font_ = nullptr, bold_ = nullptr;
  HBRUSH white_ = nullptr;
  HICON icon_ = nullptr;
  std::vector<HWND> page_;
  int y_ = 0, nextId_ = ID_PAGE_FIRST + 500;
  bool modal_ = false, done_ = false;
  int result_ = 0;
};

// Layout of the window, in pixels.
namespace layout {
constexpr int kWidth = 520, kHeight = 390;
constexpr int kBanner = 62, kMargin = 22, kButtonBar = 48;
}  // namespace layout

}  // namespace wizard
