/*
 * Carries out text commands against a window of another process and answers in text. Each round
 * first logs top-level windows not seen before, then takes a pending command file, splits it at
 * the tabs and hands the fields to one handler. A successful "find" sets the target window that
 * the other commands work on, so it has to come first. Handlers read and steer the controls
 * through messages that are posted or sent with a time limit, so that a busy or hung program does
 * not block the rounds for good. The target, the windows already logged and the two measuring
 * fonts last from round to round.
 */
#include "wizard_driver.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "watch_text.h"

namespace {

// The zeroed buffer makes a window that has meanwhile gone yield an empty class name, which equals
// none of the kinds compared for.
std::string ClassOf(HWND h) {
  char cls[128] = {};
  GetClassNameA(h, cls, sizeof cls);
  return cls;
}

// Edits keep their text themselves; for other controls the system's copy is read, which does
// not wait for the program (it may be busy installing).
std::string TextOf(HWND h) {
  char buf[8192] = {};
  if (lstrcmpiA(ClassOf(h).c_str(), "Edit") == 0) {
    DWORD_PTR got = 0;
    // The wait ends after 2 seconds, or early when the window's thread hangs; the zeroed buffer
    // then gives an empty text.
    SendMessageTimeoutA(h, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 2000, &got);
  } else {
    wchar_t wide[4096] = {};
    InternalGetWindowText(h, wide, 4096);
    WideCharToMultiByte(CP_ACP, 0, wide, -1, buf, sizeof buf, nullptr, nullptr);
  }
  return buf;
}

// Drops the ampersand that marks a mnemonic and keeps the character after it: "&Next" gives "Next"
// and "A && B" gives "A & B". An ampersand at the very end stays.
std::string WithoutMnemonic(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&' && i + 1 < s.size()) {
      out += s[++i];
      continue;
    }
    out += s[i];
  }
  return out;
}

// Takes a dialog for a message box when it has a control with the id 0xFFFF. FindDialog passes
// over such windows even if their caption is the one asked for.
bool IsMessageBox(HWND h) { return GetDlgItem(h, 0xFFFF) != nullptr; }

HFONT MessageFont(bool bold) {
  NONCLIENTMETRICSA m{};
  // The size stops after lfMessageFont and so leaves out the padding field added with Windows
  // Vista, since older systems refuse a size they do not know.
  m.cbSize = offsetof(NONCLIENTMETRICSA, lfMessageFont) + sizeof(LOGFONTA);
  SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, m.cbSize, &m, 0);
  if (bold) m.lfMessageFont.lfWeight = FW_BOLD;
  return CreateFontIndirectA(&m.lfMessageFont);
}

// Memory in another process, for the tree view's records.
class TRemote {
public:
  // TVM_GETITEMA carries a pointer that the system does not translate between processes, so the
  // record and its text buffer must lie in the process that owns the window. Opening the process
  // or allocating may fail; mem_ then stays null, and ok() has to be asked before any use.
  TRemote(HWND window, size_t size) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    proc_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (proc_) mem_ = static_cast<char*>(VirtualAllocEx(proc_, nullptr, size, MEM_COMMIT, PAGE_READWRITE));
  }
  ~TRemote() {
    // The memory goes first because freeing it still needs the process handle.
    if (mem_) VirtualFreeEx(proc_, mem_, 0, MEM_RELEASE);
    if (proc_) CloseHandle(proc_);
  }
  bool ok() const { return mem_ != nullptr; }
  // The result is an address in the other process: it may be put into a message or a record, but
  // must not be dereferenced here.
  char* at(size_t offset) const { return mem_ + offset; }
  bool Write(size_t offset, const void* data, size_t n) {
    return WriteProcessMemory(proc_, mem_ + offset, data, n, nullptr) != 0;
  }
  bool Read(size_t offset, void* data, size_t n) {
    return ReadProcessMemory(proc_, mem_ + offset, data, n, nullptr) != 0;
  }

private:
  HANDLE proc_ = nullptr;
  char* mem_ = nullptr;
};

// A snapshot of one tree entry. The level is 0 for root entries, and the handle has meaning only
// for the tree view it was read from.
struct TTreeItem {
  HTREEITEM item;
  int level;
  std::string text;
  int stateImage;
  bool selected;
};

// A timeout leaves the result 0, the same as a true zero answer. In the tree walk that ends a row
// of siblings, and a combo box that does not answer counts as having no entries.
LRESULT Send(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  DWORD_PTR r = 0;
  SendMessageTimeoutA(h, msg, wp, lp, SMTO_ABORTIFHUNG, 3000, &r);
  return static_cast<LRESULT>(r);
}

// Lists the entries with each parent before its children. One remote block serves them all: the
// TVITEMA record at offset 0 and the text buffer right behind it. The list is empty when the block
// cannot be had.
std::vector<TTreeItem> TreeItems(HWND tree) {
  std::vector<TTreeItem> out;
  TRemote remote(tree, sizeof(TVITEMA) + 600);
  if (!remote.ok()) return out;
  struct Walk {
    static void Go(HWND tree, TRemote& remote, HTREEITEM item, int level, std::vector<TTreeItem>& out) {
      // The loop follows the siblings and the recursion goes down to the children, so the stack
      // grows with the depth of the tree and not with its length.
      for (; item; item = reinterpret_cast<HTREEITEM>(Send(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
        TVITEMA tv{};
        tv.mask = TVIF_TEXT | TVIF_STATE | TVIF_HANDLE;
        tv.hItem = item;
        tv.stateMask = TVIS_STATEIMAGEMASK | TVIS_SELECTED;
        // This must be the remote address, because the tree view writes the text through it in its
        // own process.
        tv.pszText = remote.at(sizeof(TVITEMA));
        tv.cchTextMax = 512;
        remote.Write(0, &tv, sizeof tv);
        // Clears what the previous entry left in the shared buffer, so that a request without an
        // answer does not repeat the text of the entry before.
        char empty = 0;
        remote.Write(sizeof(TVITEMA), &empty, 1);
        Send(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(remote.at(0)));
        remote.Read(0, &tv, sizeof tv);
        char text[513] = {};
        // Reads at most 512 bytes into 513, so a zero always ends the text.
        remote.Read(sizeof(TVITEMA), text, 512);
        // The state image index sits in bits 12 to 15. For a tree with the standard check boxes
        // 0x1000 gives 1, unchecked, and 0x2000 gives 2, checked.
        out.push_back({item, level, text, static_cast<int>((tv.state & TVIS_STATEIMAGEMASK) >> 12),
                       (tv.state & TVIS_SELECTED) != 0});
        Go(tree, remote, reinterpret_cast<HTREEITEM>(Send(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item))),
           level + 1, out);
      }
    }
  };
  Walk::Go(tree, remote, reinterpret_cast<HTREEITEM>(Send(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)), 0, out);
  return out;
}

// Direct children only, in the sibling order that ByLabel relies on to find the control behind a
// label. Windows may vanish after the list is made.
std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> out;
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) out.push_back(c);
  return out;
}

// Whether the control's text fits it in the font: 1 yes, 0 no, -1 not a text control.
int Fits(HWND c, HFONT font, int* needW, int* needH) {
  const std::string cls = ClassOf(c);
  const LONG style = GetWindowLongA(c, GWL_STYLE);
  RECT client{};
  GetClientRect(c, &client);
  const std::string text = TextOf(c);
  *needW = *needH = 0;
  // Each return of -1 comes before the measuring and so leaves both sizes at 0.
  if (text.empty()) return -1;
  UINT flags = DT_CALCRECT;
  int avail = client.right;
  bool wrap = false;
  if (lstrcmpiA(cls.c_str(), "Static") == 0) {
    const LONG type = style & SS_TYPEMASK;
    if (type != SS_LEFT && type != SS_CENTER && type != SS_RIGHT && type != SS_LEFTNOWORDWRAP) return -1;
    if (style & (SS_ENDELLIPSIS | SS_PATHELLIPSIS | SS_WORDELLIPSIS)) return -1;  // shortens on purpose
    wrap = type != SS_LEFTNOWORDWRAP;
    // Without this style an ampersand only underlines the next letter and takes no width, which is
    // also how DrawTextA measures by default.
    if (style & SS_NOPREFIX) flags |= DT_NOPREFIX;
  } else if (lstrcmpiA(cls.c_str(), "Button") == 0) {
    const LONG type = style & BS_TYPEMASK;
    if (type == BS_GROUPBOX || type == BS_OWNERDRAW) return -1;
    if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
      // Leaves room for the button's edges: a client width of 100 offers 94 to the text.
      avail -= 6;
    } else {
      // Check boxes and radio buttons lose the width of their mark and a gap; with a mark of 15
      // pixels, 100 leaves 81.
      avail -= GetSystemMetrics(SM_CXMENUCHECK) + 4;
    }
    wrap = (style & BS_MULTILINE) != 0;
  } else {
    return -1;
  }
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  // When wrapping, DT_CALCRECT keeps the given width and grows the height, but widens the
  // rectangle for a word that is longer than a line. The final comparison therefore catches both
  // too many lines and one word too wide.
  RECT r{0, 0, wrap ? avail : 0, 0};
  DrawTextA(dc, text.c_str(), -1, &r, flags | (wrap ? DT_WORDBREAK | DT_EXPANDTABS : DT_SINGLELINE));
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  *needW = r.right;
  *needH = r.bottom;
  return r.right <= avail && r.bottom <= client.bottom ? 1 : 0;
}

// Copies the window's rectangle from the screen, not from the window itself, so anything lying
// over the window is in the picture too.
bool WriteBmp(const std::string& path, HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return false;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = w;
  bi.bmiHeader.biHeight = h;  // bottom-up, as the file stores it
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 24;
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, bmp);
  BitBlt(dc, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  // GDI may hold drawing calls back in a batch; the copy has to be finished before the bits are
  // read straight from memory.
  GdiFlush();
  // Bitmap rows are padded to a multiple of 4 bytes: a width of 101 needs 303 bytes and takes 304.
  const int stride = (w * 3 + 3) & ~3;
  BITMAPFILEHEADER fh{};
  fh.bfType = 0x4D42;
  fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
  fh.bfSize = fh.bfOffBits + stride * h;
  bool ok = false;
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(&fh, sizeof fh, 1, f);
    std::fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, f);
    std::fwrite(bits, static_cast<size_t>(stride) * h, 1, f);
    ok = std::fclose(f) == 0;
  }
  // The bitmap has to be selected out of the device context before it can be deleted.
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return ok;
}

// False means that the file could not be opened, which Poll takes as no command waiting; an empty
// file gives true and an empty text.
bool ReadFileText(const std::string& path, std::string& out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char buf[4096];
  size_t n;
  out.clear();
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return true;
}

std::vector<std::string> SplitTabs(const std::string& s) {
  // Starts with one field, so even an empty line has a first field for Run to read. A tab at the
  // end adds an empty field.
  std::vector<std::string> out(1);
  for (char c : s) {
    if (c == '\t') out.emplace_back();
    else if (c != '\r' && c != '\n') out.back() += c;
  }
  return out;
}

struct TFindState {
  std::string caption;
  HWND found;
};

// Returning FALSE ends the enumeration, so the first match in the system's window order wins.
BOOL CALLBACK FindDialog(HWND h, LPARAM param) {
  auto* s = reinterpret_cast<TFindState*>(param);
  if (!IsWindowVisible(h) || ClassOf(h) != "#32770" || IsMessageBox(h)) return TRUE;
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  if (pid == GetCurrentProcessId()) return TRUE;
  char caption[512] = {};
  GetWindowTextA(h, caption, sizeof caption);
  // With no caption given, a dialog counts as the wizard when it has controls with both these ids;
  // a given caption must match exactly.
  const bool wizard = GetDlgItem(h, 1001) && GetDlgItem(h, 2002);
  if (s->caption.empty() ? wizard : s->caption == caption) {
    s->found = h;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK CollectWindows(HWND h, LPARAM param) {
  reinterpret_cast<std::vector<HWND>*>(param)->push_back(h);
  return TRUE;
}

}  // namespace

TWizardDriver::TWizardDriver(const std::string& folder) : folder_(folder) {
  normal_ = MessageFont(false);
  bold_ = MessageFont(true);
  // Windows already there belong to the session, not to the program watched.
  std::vector<HWND> all;
  EnumWindows(CollectWindows, reinterpret_cast<LPARAM>(&all));
  for (HWND h : all) {
    windows_.insert(h);
    // Windows that are still hidden stay out of this set, so they are logged as "shown" if they
    // come up later.
    if (IsWindowVisible(h)) visible_.insert(h);
  }
}

void TWizardDriver::LogWindows() {
  std::vector<HWND> all;
  EnumWindows(CollectWindows, reinterpret_cast<LPARAM>(&all));
  for (HWND h : all) {
    const bool isNew = windows_.insert(h).second;
    // The insertion happens only for a visible window. A window first seen hidden can thus give
    // two lines, "created" and later "shown", while one that is visible at first sight gives a
    // single "created" line.
    const bool shown = IsWindowVisible(h) && visible_.insert(h).second;
    if (!isNew && !shown) continue;
    char caption[512] = {};
    GetWindowTextA(h, caption, sizeof caption);
    if (FILE* f = std::fopen((folder_ + "\\windows.log").c_str(), "ab")) {
      std::fprintf(f, "%s\t%s\t%s\t%s\n", isNew ? "created" : "shown", Escape(ClassOf(h)).c_str(), Escape(caption).c_str(),
                   IsWindowVisible(h) ? "visible" : "hidden");
      std::fclose(f);
    }
  }
}

void TWizardDriver::Poll() {
  LogWindows();
  const std::string cmd = folder_ + "\\cmd.txt";
  std::string line;
  if (!ReadFileText(cmd, line)) return;
  // The command is removed before it runs, so that the next round does not run it again.
  DeleteFileA(cmd.c_str());
  const std::string reply = Run(line);
  // The reply is written under another name and then renamed, so a test waiting for reply.txt does
  // not find it half written.
  const std::string tmp = folder_ + "\\reply.tmp";
  if (FILE* f = std::fopen(tmp.c_str(), "wb")) {
    std::fwrite(reply.data(), 1, reply.size(), f);
    std::fclose(f);
  }
  // MoveFileA does not replace an existing file, so the test has to take the old reply.txt away
  // before the next reply is due.
  MoveFileA(tmp.c_str(), (folder_ + "\\reply.txt").c_str());
}

std::string TWizardDriver::Run(const std::string& line) {
  const std::vector<std::string> a = SplitTabs(line);
  auto arg = [&](size_t i) { return i < a.size() ? a[i] : std::string(); };
  const std::string& c = a[0];
  if (c == "find") return Find(arg(1));
  // Checked here once for all the handlers below; the target may have been closed since it was
  // found.
  if (!target_ || !IsWindow(target_)) return "error\tno window\n";
  if (c == "page") return Page();
  if (c == "type") return Type(arg(1), arg(2));
  if (c == "click") return Click(arg(1));
  if (c == "select") return Select(arg(1), arg(2));
  if (c == "tree") return Tree(arg(1));
  if (c == "key") return Key(arg(1));
  if (c == "shot") return Shot(arg(1));
  return "error\tunknown command\n";
}

std::string TWizardDriver::Find(const std::string& caption) {
  TFindState s{caption, nullptr};
  EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&s));
  // A miss keeps the earlier target.
  if (!s.found) return "none\n";
  target_ = s.found;
  char text[512] = {};
  GetWindowTextA(target_, text, sizeof text);
  return "ok\t" + Escape(text) + "\n";
}

std::string TWizardDriver::Page() {
  std::string out = "caption\t" + Escape(TextOf(target_)) + "\n";
  RECT wr{};
  GetWindowRect(target_, &wr);
  char buf[256];
  std::snprintf(buf, sizeof buf, "window\t%ld\t%ld\t%ld\t%ld\n", wr.left, wr.top, wr.right - wr.left, wr.bottom - wr.top);
  out += buf;
  for (HWND c : Children(target_)) {
    if (!IsWindow(c)) continue;  // destroyed while the page changes
    RECT r{};
    // Positions are reported relative to the outer corner of the target window, sizes as those of
    // the client area.
    GetWindowRect(c, &r);
    RECT client{};
    GetClientRect(c, &client);
    int nw = 0, nh = 0, bw = 0, bh = 0;
    const int fits = Fits(c, normal_, &nw, &nh);
    // Measured in the normal and the bold message font, whichever the control really uses, so the
    // reply holds both answers.
    const int fitsBold = Fits(c, bold_, &bw, &bh);
    const LONG style = GetWindowLongA(c, GWL_STYLE);
    const std::string cls = ClassOf(c);
    int checked = -1;
    const LONG type = style & BS_TYPEMASK;
    if (cls == "Button" && type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON) checked = static_cast<int>(Send(c, BM_GETCHECK, 0, 0));
    std::snprintf(buf, sizeof buf, "control\t%d\t%s\t%d\t%d\t%d\t%ld\t%ld\t%ld\t%ld\t%lx\t%d\t%d\t%d\t%d\t%d\t%d\t",
                  GetDlgCtrlID(c), cls.c_str(), IsWindowVisible(c) ? 1 : 0, IsWindowEnabled(c) ? 1 : 0, checked,
                  r.left - wr.left, r.top - wr.top, client.right, client.bottom, static_cast<unsigned long>(style), fits,
                  fitsBold, nw, nh, bw, bh);
    // The text is appended as the last field and outside buf, which is too small for a long text.
    out += buf + Escape(TextOf(c)) + "\n";
    if (cls == WC_TREEVIEWA) {
      for (const TTreeItem& t : TreeItems(c)) {
        std::snprintf(buf, sizeof buf, "item\t%d\t%d\t%d\t%d\t", GetDlgCtrlID(c), t.level, t.stateImage, t.selected ? 1 : 0);
        out += buf + Escape(t.text) + "\n";
      }
    } else if (cls == "ComboBox") {
      const int n = static_cast<int>(Send(c, CB_GETCOUNT, 0, 0));
      const int sel = static_cast<int>(Send(c, CB_GETCURSEL, 0, 0));
      for (int i = 0; i < n && i < 200; ++i) {
        // The list's texts cross the process boundary reliably only in the wide form.
        wchar_t wide[512] = {};
        char t[1024] = {};
        // CB_GETLBTEXT is not told the buffer's size, so longer entries are skipped; 510
        // characters and the closing zero still fit into 512.
        if (Send(c, CB_GETLBTEXTLEN, i, 0) >= 511) continue;
        DWORD_PTR got = 0;
        SendMessageTimeoutW(c, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(wide), SMTO_ABORTIFHUNG, 3000, &got);
        WideCharToMultiByte(CP_ACP, 0, wide, -1, t, sizeof t, nullptr, nullptr);
        std::snprintf(buf, sizeof buf, "option\t%d\t%d\t%d\t", GetDlgCtrlID(c), i, i == sel ? 1 : 0);
        out += buf + Escape(t) + "\n";
      }
    }
  }
  return out;
}

namespace {

// The control a label names: the label itself when it is the wanted kind, else the next
// control after it (as the dialog manager does with mnemonics).
HWND ByLabel(HWND parent, const std::string& label, const char* kind) {
  // A label such as "#1001" names the control by its id, whatever its kind and whether or not it
  // is visible.
  if (!label.empty() && label[0] == '#') return GetDlgItem(parent, std::atoi(label.c_str() + 1));
  const std::vector<HWND> children = Children(parent);
  for (size_t i = 0; i < children.size(); ++i) {
    if (WithoutMnemonic(TextOf(children[i])) != label || !IsWindowVisible(children[i])) continue;
    // Begins at the match itself, so a button can be its own label. If no control of the kind
    // follows, the search goes on with the next control of the same text.
    for (size_t j = i; j < children.size(); ++j)
      if (lstrcmpiA(ClassOf(children[j]).c_str(), kind) == 0) return children[j];
  }
  return nullptr;
}

}  // namespace

std::string TWizardDriver::Type(const std::string& label, const std::string& text) {
  HWND edit = ByLabel(target_, label, "Edit");
  if (!edit) return "error\tno edit " + Escape(label) + "\n";
  // WM_SETTEXT is one of the messages whose text the system carries across processes, so a local
  // pointer will do here, unlike in TreeItems.
  Send(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  return "ok\n";
}

std::string TWizardDriver::Select(const std::string& label, const std::string& text) {
  HWND combo = ByLabel(target_, label, "ComboBox");
  if (!combo) return "error\tno list " + Escape(label) + "\n";
  wchar_t wide[512] = {};
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide, 511);
  DWORD_PTR r = 0;
  // Searches from the top for the first entry that begins with the text, ignoring letter case.
  SendMessageTimeoutW(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(wide), SMTO_ABORTIFHUNG,
                      3000, &r);
  if (static_cast<LRESULT>(r) == CB_ERR) return "error\tno entry " + Escape(text) + "\n";
  return "ok\n";
}

std::string TWizardDriver::Click(const std::string& text) {
  for (HWND c : Children(target_)) {
    if (ClassOf(c) != "Button" || !IsWindowVisible(c)) continue;
    if (WithoutMnemonic(TextOf(c)) != text) continue;
    if (!IsWindowEnabled(c)) return "error\tdisabled " + Escape(text) + "\n";
    // Posted and not sent, because a click may open a modal dialog and would not return until that
    // closes; this way the next command can deal with the dialog.
    PostMessageA(c, BM_CLICK, 0, 0);
    return "ok\n";
  }
  return "error\tno button " + Escape(text) + "\n";
}

std::string TWizardDriver::Tree(const std::string& text) {
  for (HWND c : Children(target_)) {
    if (ClassOf(c) != WC_TREEVIEWA) continue;
    for (const TTreeItem& t : TreeItems(c)) {
      if (t.text != text) continue;
      // The selection is sent and so takes effect before the posted space key, which toggles the
      // check box of the selected entry.
      Send(c, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(t.item));
      PostMessageA(c, WM_KEYDOWN, VK_SPACE, 0x00390001);
      PostMessageA(c, WM_KEYUP, VK_SPACE, 0xC0390001);
      return "ok\n";
    }
  }
  return "error\tno item " + Escape(text) + "\n";
}

std::string TWizardDriver::Key(const std::string& vk) {
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  const DWORD thread = GetWindowThreadProcessId(target_, nullptr);
  // Keys go to the control that has the focus in the window's thread, or to the window itself when
  // none has it.
  HWND to = GetGUIThreadInfo(thread, &gui) && gui.hwndFocus ? gui.hwndFocus : target_;
  if (vk.rfind("alt+", 0) == 0 && vk.size() == 5) {  // a mnemonic: Alt and a letter
    // Bit 29 of the last argument says that Alt is held down.
    PostMessageA(to, WM_SYSCHAR, static_cast<unsigned char>(vk[4]), 0x20000001);
    return "ok\t" + Escape(ClassOf(to)) + "\n";
  }
  // Anything else is a virtual key code in decimal, for example "13" for Enter.
  const int code = std::atoi(vk.c_str());
  PostMessageA(to, WM_KEYDOWN, code, 1);
  PostMessageA(to, WM_KEYUP, code, 0xC0000001);
  return "ok\t" + Escape(ClassOf(to)) + "\n";
}

std::string TWizardDriver::Shot(const std::string& path) {
  return WriteBmp(path, target_) ? "ok\n" : "error\tscreenshot\n";
}
