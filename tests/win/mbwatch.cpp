// mbwatch.exe LOG RULES STOP [DRIVER]
// Watches the Wine session for message boxes, records each one (caption, text, icon, buttons)
// as one line in LOG, and answers it by the first rule of RULES whose pattern occurs in
// "caption|text" (default: OK, or the first button). Boxes already shown when it starts
// are left alone; once it has looked at them it creates LOG (empty), and the program under
// test must not be started before that (a box shown earlier would be taken for another run's
// and never answered). Ends when the file STOP exists. With a DRIVER folder it also performs the
// wizard commands a test writes there and logs the windows that appear (wizard_driver.h).
//
// Rule lines: PATTERN <TAB> ACTION, ACTION = ok|cancel|yes|no|retry|ignore|abort, optionally
// preceded by "hold:PATH;" to wait until the file PATH exists before answering (nothing else is
// answered meanwhile: a second watcher may serve another program), or by "defer:PATH;" to answer
// once PATH exists while this watcher goes on with other boxes and the driver. A list of
// actions separated by commas answers the boxes the rule matches in turn (the last repeats).
// Log lines: caption <TAB> text <TAB> icon <TAB> buttons <TAB> answer, with "\t", "\r", "\n"
// and "\\" escaped; icon is error|warning|information|question|none.
#include <windows.h>

#include <memory>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "watch_text.h"
#include "wizard_driver.h"

namespace {

struct Rule {
  std::string pattern, hold, action;
  bool defer = false;  // the watch goes on while the box waits
  size_t used = 0;  // boxes answered by the rule so far

  // The action for the next box: the used-th of the comma-separated list, the last repeating.
  std::string Next() {
    size_t start = 0;
    for (size_t i = 0; i < used; ++i) {
      const size_t comma = action.find(',', start);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    ++used;
    return action.substr(start, action.find(',', start) - start);
  }
};

struct Box {
  HWND hwnd;
  std::string caption, text, icon;
  std::vector<int> buttons;
};

const struct { const char* name; int id; } kButtons[] = {
    {"ok", IDOK}, {"cancel", IDCANCEL}, {"abort", IDABORT}, {"retry", IDRETRY},
    {"ignore", IDIGNORE}, {"yes", IDYES}, {"no", IDNO}};

std::string ButtonName(int id) {
  for (const auto& b : kButtons) if (b.id == id) return b.name;
  return std::to_string(id);
}

int ButtonId(const std::string& name) {
  for (const auto& b : kButtons) if (name == b.name) return b.id;
  return 0;
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::vector<Rule> ReadRules(const std::string& path) {
  std::vector<Rule> rules;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return rules;
  char line[4096];
  while (std::fgets(line, sizeof line, f)) {
    std::string s = line;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    size_t tab = s.find('\t');
    if (tab == std::string::npos) continue;
    Rule r;
    r.pattern = s.substr(0, tab);
    r.action = s.substr(tab + 1);
    const bool hold = r.action.rfind("hold:", 0) == 0, defer = r.action.rfind("defer:", 0) == 0;
    if (hold || defer) {
      const size_t start = hold ? 5 : 6;
      size_t semi = r.action.find(';');
      r.defer = defer;
      r.hold = r.action.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
      r.action = semi == std::string::npos ? std::string() : r.action.substr(semi + 1);
    }
    rules.push_back(r);
  }
  std::fclose(f);
  return rules;
}

// A 32-bit top-down bitmap selected into a memory device context.
class Canvas {
public:
  Canvas(int w, int h) : w_(w), h_(h) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    screen_ = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen_);
    bmp_ = CreateDIBSection(screen_, &bi, DIB_RGB_COLORS, &bits_, nullptr, 0);
    old_ = SelectObject(dc_, bmp_);
  }
  ~Canvas() {
    SelectObject(dc_, old_);
    DeleteObject(bmp_);
    DeleteDC(dc_);
    ReleaseDC(nullptr, screen_);
  }
  HDC dc() const { return dc_; }
  HDC screen() const { return screen_; }
  std::vector<uint32_t> Pixels() const {
    GdiFlush();
    const uint32_t* p = static_cast<const uint32_t*>(bits_);
    return std::vector<uint32_t>(p, p + w_ * h_);
  }

private:
  int w_, h_;
  HDC screen_, dc_;
  HBITMAP bmp_;
  HGDIOBJ old_;
  void* bits_ = nullptr;
};

// Renders an icon the size of the control onto the given background.
std::vector<uint32_t> Render(HICON icon, int w, int h, COLORREF background) {
  Canvas c(w, h);
  HBRUSH brush = CreateSolidBrush(background);
  RECT r{0, 0, w, h};
  FillRect(c.dc(), &r, brush);
  DeleteObject(brush);
  if (icon) DrawIconEx(c.dc(), 0, 0, icon, w, h, 0, nullptr, DI_NORMAL);
  return c.Pixels();
}

// Copies what the control shows, from the screen: another process's window DC gives no
// pixels under Wine.
std::vector<uint32_t> Capture(HWND ctl, int w, int h) {
  POINT origin{0, 0};
  ClientToScreen(ctl, &origin);
  Canvas c(w, h);
  BitBlt(c.dc(), 0, 0, w, h, c.screen(), origin.x, origin.y, SRCCOPY);
  return c.Pixels();
}

long long Distance(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  long long d = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    for (int shift = 0; shift < 24; shift += 8)
      d += std::abs(static_cast<int>((a[i] >> shift) & 0xFF) - static_cast<int>((b[i] >> shift) & 0xFF));
  return d;
}

// Icon handles do not cross processes, so the icon is told by what the box shows: the
// closest of the system icons drawn the same size on the same background.
std::string IconName(HWND box) {
  HWND iconCtl = GetDlgItem(box, 0x0440);
  if (!iconCtl || !IsWindowVisible(iconCtl)) return "none";
  RECT r{};
  GetClientRect(iconCtl, &r);
  const int w = r.right, h = r.bottom;
  if (w <= 0 || h <= 0) return "none";
  const std::vector<uint32_t> shown = Capture(iconCtl, w, h);
  const COLORREF background = RGB(shown[0] >> 16 & 0xFF, shown[0] >> 8 & 0xFF, shown[0] & 0xFF);
  const struct { const char* name; LPCSTR id; } kIcons[] = {
      {"none", nullptr}, {"error", IDI_HAND}, {"warning", IDI_EXCLAMATION},
      {"information", IDI_ASTERISK}, {"question", IDI_QUESTION}};
  std::string best = "none";
  long long bestDistance = -1;
  for (const auto& k : kIcons) {
    long long d = Distance(shown, Render(k.id ? LoadIconA(nullptr, k.id) : nullptr, w, h, background));
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = k.name;
    }
  }
  return best;
}

BOOL CALLBACK Collect(HWND hwnd, LPARAM param) {
  auto* boxes = reinterpret_cast<std::vector<Box>*>(param);
  char cls[64] = {};
  GetClassNameA(hwnd, cls, sizeof cls);
  if (std::string(cls) != "#32770" || !IsWindowVisible(hwnd)) return TRUE;
  HWND textCtl = GetDlgItem(hwnd, 0xFFFF);
  if (!textCtl) return TRUE;  // not a message box
  Box b;
  b.hwnd = hwnd;
  char buf[8192] = {};
  GetWindowTextA(hwnd, buf, sizeof buf);
  b.caption = buf;
  buf[0] = 0;
  GetWindowTextA(textCtl, buf, sizeof buf);
  b.text = buf;
  for (const auto& k : kButtons) {
    HWND btn = GetDlgItem(hwnd, k.id);
    if (btn && IsWindowVisible(btn)) b.buttons.push_back(k.id);
  }
  b.hwnd = hwnd;
  boxes->push_back(b);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: mbwatch LOG RULES STOP [DRIVER]\n");
    return 2;
  }
  const std::string logPath = argv[1], stopPath = argv[3];
  std::vector<Rule> rules = ReadRules(argv[2]);
  // Boxes already on the screen belong to another run's watcher.
  std::set<HWND> seen;
  {
    std::vector<Box> existing;
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&existing));
    for (const Box& b : existing) seen.insert(b.hwnd);
  }
  // Ready: every box from now on is this run's.
  if (FILE* log = std::fopen(logPath.c_str(), "ab")) std::fclose(log);
  struct Held {
    HWND hwnd;
    int answer;
    std::string release;
  };
  std::vector<Held> held;
  std::unique_ptr<TWizardDriver> driver;
  if (argc == 5) driver = std::make_unique<TWizardDriver>(argv[4]);
  while (!Exists(stopPath)) {
    if (driver) driver->Poll();
    std::vector<Box> boxes;
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&boxes));
    for (Box& b : boxes) {
      if (seen.count(b.hwnd)) continue;
      seen.insert(b.hwnd);
      Sleep(150);  // let the new box paint itself before its icon is read
      b.icon = IconName(b.hwnd);
      const std::string subject = b.caption + "|" + b.text;
      Rule* rule = nullptr;
      for (Rule& r : rules)
        if (subject.find(r.pattern) != std::string::npos) { rule = &r; break; }
      int answer = rule ? ButtonId(rule->Next()) : 0;
      if (!answer) answer = b.buttons.empty() ? IDOK : (std::find(b.buttons.begin(), b.buttons.end(), IDOK) != b.buttons.end() ? IDOK : b.buttons.front());
      std::string buttons;
      for (int id : b.buttons) buttons += (buttons.empty() ? "" : ",") + ButtonName(id);
      FILE* log = std::fopen(logPath.c_str(), "ab");
      if (log) {
        std::fprintf(log, "%s\t%s\t%s\t%s\t%s\n", Escape(b.caption).c_str(), Escape(b.text).c_str(), b.icon.c_str(),
                     buttons.c_str(), ButtonName(answer).c_str());
        std::fclose(log);
      }
      if (rule && !rule->hold.empty() && rule->defer) {
        held.push_back({b.hwnd, answer, rule->hold});  // answered once its file exists
        continue;
      }
      if (rule && !rule->hold.empty())
        while (!Exists(rule->hold) && !Exists(stopPath)) Sleep(50);
      PostMessageA(b.hwnd, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
    }
    // Deferred boxes wait without stopping the watch: other boxes and the driver go on meanwhile.
    for (size_t i = 0; i < held.size();) {
      if (Exists(held[i].release) || Exists(stopPath)) {
        PostMessageA(held[i].hwnd, WM_COMMAND, MAKEWPARAM(held[i].answer, BN_CLICKED), 0);
        held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        ++i;
      }
    }
    Sleep(50);
  }
  for (const Held& h : held) PostMessageA(h.hwnd, WM_COMMAND, MAKEWPARAM(h.answer, BN_CLICKED), 0);
  return 0;
}
