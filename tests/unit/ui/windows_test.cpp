// The splash and the pre-setup window on a real desktop (Wine with a display): size, place,
// outline, opacity, caption, progress and the display-time wait.
#include <gtest/gtest.h>

#include "sys/win.h"

#include <commctrl.h>

#include <memory>
#include <stdexcept>

#include "driver/mainwnd.h"
#include "sys/scratch.h"
#include "ui/artwindow.h"
#include "ui/presetup.h"
#include "ui/presetupdialog.h"
#include "driver/prepwindows.h"
#include "ui/rgncompiler.h"
#include "ui/rgndata.h"
#include "ui/splash.h"
#include "ui/splashtrailer.h"

namespace ky::test {
namespace {

// The colour queries of the progress bar (declared by the headers only for newer Windows).
constexpr UINT kGetStep = WM_USER + 13, kGetBackgroundColour = WM_USER + 14, kGetBarColour = WM_USER + 15;

// Writes the lowest `bytes` bytes of the value, lowest first; the bitmap headers need both 2-byte
// and 4-byte fields.
std::string Le(uint32_t v, int bytes) {
  std::string b;
  for (int i = 0; i < bytes; ++i) b.push_back(char(uint8_t(v >> (8 * i))));
  return b;
}

// The colour of pixel (x, y) of the test bitmaps: never black, different across the bitmap.
COLORREF PixelColour(int x, int y) { return RGB(40 + (x * 3) % 200, 20 + (y * 5) % 220, 0x90); }

// A 24-bit bottom-up Windows bitmap file.
std::string BitmapFile(int width, int height) {
  // Bitmap rows are padded to a multiple of four bytes: 65 pixels take 195 bytes and a stride of
  // 196.
  const int stride = (width * 3 + 3) & ~3;
  std::string pixels;
  // The file stores the bottom row first, but `row` still counts from the top, so PixelColour
  // describes the picture as it appears on the screen.
  for (int row = height - 1; row >= 0; --row) {
    std::string line;
    for (int x = 0; x < width; ++x) {
      const COLORREF c = PixelColour(x, row);
      // A 24-bit pixel is stored as blue, green, red.
      line += char(GetBValue(c));
      line += char(GetGValue(c));
      line += char(GetRValue(c));
    }
    line.resize(stride, '\0');
    pixels += line;
  }
  std::string info = Le(40, 4) + Le(width, 4) + Le(height, 4) + Le(1, 2) + Le(24, 2) + Le(0, 4) +
                     Le(uint32_t(pixels.size()), 4) + Le(2835, 4) + Le(2835, 4) + Le(0, 4) + Le(0, 4);
  // The pixels start at byte 54, after the 14-byte file header and the 40-byte info header.
  return "BM" + Le(uint32_t(14 + info.size() + pixels.size()), 4) + Le(0, 4) + Le(14 + 40, 4) + info + pixels;
}

// The trailer follows the pixels and is not counted in the size field of the bitmap header.
std::string SplashFile(int width, int height, int seconds, int opacity) {
  return BitmapFile(width, height) + EncodeSplashTrailer({seconds, opacity});
}


RECT WindowRect(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return r;
}

std::string Text(HWND hwnd) {
  // Zeroed, so a failing call yields an empty string.
  char buf[512] = {};
  GetWindowTextA(hwnd, buf, sizeof buf);
  return buf;
}

std::string ClassOf(HWND hwnd) {
  char buf[256] = {};
  GetClassNameA(hwnd, buf, sizeof buf);
  return buf;
}

// Paints what is pending, then reads a pixel of the screen.
COLORREF ScreenPixel(int x, int y) {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  // Reads the whole screen's device context, so the tests see what is really displayed, including
  // the effect of anything lying on top.
  HDC dc = GetDC(nullptr);
  const COLORREF c = GetPixel(dc, x, y);
  ReleaseDC(nullptr, dc);
  return c;
}

// Builds a main window as owner, then the splash and the pre-setup window. TPresetup is
// constructed with a reference to the splash, so the splash has to outlive it. The scratch folder
// is new for each test, so art files written by one test cannot change what another finds.
class ArtWindows : public ::testing::Test {
protected:
  void SetUp() override {
    mainWindow = CreateMainWindow(nullptr, hooks);
    // Skipping leaves SetUp before the two windows exist, yet TearDown still runs; hence its null
    // checks.
    if (!mainWindow) GTEST_SKIP() << "no display: the windows cannot be created";
    splash = std::make_unique<TSplash>(mainWindow, nullptr);
    presetup = std::make_unique<TPresetup>(mainWindow, *splash);
    work = WorkArea();
  }
  void TearDown() override {
    // Tears down in the reverse order of creation, with the owner window last.
    if (presetup) presetup->Close();
    presetup.reset();
    splash.reset();
    if (mainWindow) DestroyMainWindow(mainWindow);
  }
  HWND SplashHwnd() const { return static_cast<HWND>(splash->Window()); }
  HWND PresetupHwnd() const { return static_cast<HWND>(presetup->Window()); }
  // Overwrites the same splash.bmp on each call and returns its full path.
  std::string Splash(int width, int height, int seconds, int opacity) {
    return scratch.Write("splash.bmp", SplashFile(width, height, seconds, opacity));
  }

  MainWindowHooks hooks;
  void* mainWindow = nullptr;
  std::unique_ptr<TSplash> splash;
  std::unique_ptr<TPresetup> presetup;
  TArea work;
  ScratchFolder scratch;
};

// The display time is 0 so that Close does not wait.
TEST_F(ArtWindows, SplashShowsItsBitmapCentredOnTheWorkArea) {
  splash->Show(Splash(64, 32, 0, 100));
  HWND w = SplashHwnd();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(splash->Visible());
  EXPECT_EQ(ClassOf(w), "OmbxMainWindow");
  EXPECT_EQ(Text(w), "KYSplashWindow");
  EXPECT_EQ(GetWindow(w, GW_OWNER), mainWindow);
  const LONG style = GetWindowLongA(w, GWL_STYLE);
  EXPECT_TRUE(style & WS_POPUP);
  // With no caption or border the window is exactly as large as the bitmap.
  EXPECT_FALSE(style & (WS_CAPTION | WS_BORDER | WS_THICKFRAME));
  EXPECT_FALSE(GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_LAYERED) << "opaque";
  const RECT r = WindowRect(w);
  EXPECT_EQ(r.left, work.Left + (work.Width() - 64) / 2);
  EXPECT_EQ(r.top, work.Top + (work.Height() - 32) / 2);
  EXPECT_EQ(r.right - r.left, 64);
  EXPECT_EQ(r.bottom - r.top, 32);
  EXPECT_EQ(GetWindowRgn(w, CreateRectRgn(0, 0, 0, 0)), ERROR) << "no region file: rectangular";
  // Points on the first and last rows and at both sides would reveal a flipped or shifted picture.
  for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {10, 20}, {63, 31}})
    EXPECT_EQ(ScreenPixel(r.left + x, r.top + y), PixelColour(x, y)) << x << "," << y;
  // The handle saved in `w` is still needed here, since Window() is null after closing.
  splash->Close();
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(splash->Window(), nullptr);
  EXPECT_FALSE(splash->Visible());
}

TEST_F(ArtWindows, SplashLargerThanTheWorkAreaIsNotPulledBackOntoTheScreen) {
  // The offset is half the excess, rounded towards zero: -41 / 2 = -20 and -31 / 2 = -15.
  const int width = work.Width() + 41, height = work.Height() + 31;
  splash->Show(Splash(width, height, 0, 100));
  ASSERT_NE(SplashHwnd(), nullptr);
  const RECT r = WindowRect(SplashHwnd());
  EXPECT_EQ(r.left, work.Left - 20);
  EXPECT_EQ(r.top, work.Top - 15);
  EXPECT_EQ(r.right - r.left, width);
  splash->Close();
}

TEST_F(ArtWindows, NoSplashWithoutAReadableBitmap) {
  // Two rows carry a trailer of 5 seconds, so a Close that obeyed it without a window would exceed
  // the 2-second limit below.
  struct {
    const char* what;
    const char* name;
    std::string content;  // nullptr name: no file
  } cases[] = {
      {"missing file", nullptr, ""},
      {"not a bitmap", "text.bmp", std::string("hello there") + EncodeSplashTrailer({5, 100})},
      {"only a trailer", "short.bmp", EncodeSplashTrailer({5, 100})},
      {"empty", "empty.bmp", ""},
  };
  for (const auto& c : cases) {
    const std::string path = c.name ? scratch.Write(c.name, c.content) : scratch / "absent.bmp";
    splash->Show(path);
    EXPECT_EQ(splash->Window(), nullptr) << c.what;
    const DWORD before = GetTickCount();
    splash->Close();  // no window: no wait, whatever the trailer says
    // The unsigned difference stays right even if the tick counter wraps in between.
    EXPECT_LT(GetTickCount() - before, 2000u) << c.what;
  }
}

TEST_F(ArtWindows, RegionFileBesideTheBitmapOutlinesTheSplash) {
  // Three stacked bands: a narrow one, the full-width bar from y = 10 to 22, and a narrow one
  // again.
  const std::vector<TRegionRect> cross = {{20, 0, 44, 10}, {0, 10, 64, 22}, {20, 22, 44, 32}};
  std::string tooMany = EncodeRegionData(cross);
  // Byte 8 is the low byte of the count, after the header size and the type. The data still holds
  // 48 bytes, enough for three rectangles only.
  tooMany[8] = 4;  // claims a fourth rectangle that is not there
  struct {
    const char* what;
    std::string rgn;
    bool outlined;
  } cases[] = {
      {"cross", EncodeRegionData(cross), true},
      {"more rectangles than data", tooMany, false},
      {"not a region", "garbage", false},
  };
  for (const auto& c : cases) {
    // Show picks up the region by the bitmap's name with the ending .rgn, so the file must be in
    // place before the call.
    scratch.Write("splash.rgn", c.rgn);
    splash->Show(Splash(64, 32, 0, 100));
    HWND w = SplashHwnd();
    ASSERT_NE(w, nullptr) << c.what;
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    const int kind = GetWindowRgn(w, rgn);
    if (c.outlined) {
      EXPECT_EQ(kind, COMPLEXREGION) << c.what;
      // The four points lie in the upper arm, the upper left notch, the bar and the lower right
      // notch.
      EXPECT_TRUE(PtInRegion(rgn, 30, 5));
      EXPECT_FALSE(PtInRegion(rgn, 5, 5));
      EXPECT_TRUE(PtInRegion(rgn, 2, 15));
      EXPECT_FALSE(PtInRegion(rgn, 60, 28));
      RECT box{};
      GetRgnBox(rgn, &box);
      EXPECT_EQ(box.right, 64);
      EXPECT_EQ(box.bottom, 32);
    } else {
      // GetWindowRgn reports ERROR for a window that has no region, so a bad file must not prevent
      // the splash or cut it.
      EXPECT_EQ(kind, ERROR) << c.what << ": stays rectangular";
    }
    DeleteObject(rgn);
    splash->Close();
  }
}

// Ten bytes stand before the region data and four after it, so both the offset and the size have
// to be obeyed.
TEST_F(ArtWindows, RegionFileReadFromAnOffset) {
  const std::string data = EncodeRegionData({{1, 2, 30, 40}});
  const std::string path = scratch.Write("packed.bin", "0123456789" + data + "tail");
  HRGN rgn = static_cast<HRGN>(LoadRegionFile(path, 10, uint32_t(data.size())));
  ASSERT_NE(rgn, nullptr);
  RECT box{};
  EXPECT_EQ(GetRgnBox(rgn, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 1);
  EXPECT_EQ(box.top, 2);
  EXPECT_EQ(box.right, 30);
  EXPECT_EQ(box.bottom, 40);
  // This region was never handed to a window, so the caller still owns it and must delete it.
  DeleteObject(rgn);
  // At offset 0 the header size would be read from the text "0123", which is not 32.
  EXPECT_EQ(LoadRegionFile(path, 0, uint32_t(data.size())), nullptr) << "not region data at offset 0";
  EXPECT_EQ(LoadRegionFile(scratch / "missing.rgn", 0, 32), nullptr);
}

// TSplash receives the address of SetLayeredWindowAttributes from outside. Passing null imitates a
// system without that function, where the splash stays opaque whatever its trailer says.
TEST_F(ArtWindows, SplashOpacityThroughTheAlphaEntry) {
  void* entry = reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "SetLayeredWindowAttributes"));
  ASSERT_NE(entry, nullptr);
  using TGet = BOOL(WINAPI*)(HWND, COLORREF*, BYTE*, DWORD*);
  auto get = reinterpret_cast<TGet>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetLayeredWindowAttributes")));
  ASSERT_NE(get, nullptr);
  struct {
    int opacity;
    bool withEntry;
    int alpha;  // -1: not layered
  } cases[] = {{50, true, 128}, {0, true, 0}, {99, true, 252}, {100, true, -1}, {150, true, -1}, {50, false, -1}};
  for (auto c : cases) {
    TSplash own(mainWindow, c.withEntry ? entry : nullptr);
    own.Show(Splash(64, 32, 0, c.opacity));
    HWND w = static_cast<HWND>(own.Window());
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(own.Visible()) << "present even when fully transparent";
    // Narrowed to bool so that it can be compared with the condition on the expected alpha.
    const bool layered = GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_LAYERED;
    EXPECT_EQ(layered, c.alpha >= 0) << c.opacity << " " << c.withEntry;
    if (layered) {
      COLORREF key = 0;
      BYTE alpha = 0;
      DWORD flags = 0;
      ASSERT_TRUE(get(w, &key, &alpha, &flags));
      // Only the alpha is in force; no transparent colour key is set.
      EXPECT_EQ(flags, DWORD(LWA_ALPHA));
      EXPECT_EQ(alpha, c.alpha) << c.opacity;
    }
    own.Close();
  }
}

// Records when a posted message was dispatched.
DWORD g_dispatchedAt = 0;
// Notes the tick of the posted WM_APP; a zero in g_dispatchedAt means that it has not arrived.
LRESULT CALLBACK RecorderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_APP) g_dispatchedAt = GetTickCount();
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST_F(ArtWindows, CloseSplashWaitsOutTheDisplayTimeWhileDispatching) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = RecorderProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "KyUiRecorder";
  RegisterClassA(&wc);
  // A message-only window never shows on the screen. Its message reaches it only if Close
  // dispatches for the whole thread and not just for the splash.
  HWND recorder = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(recorder, nullptr);

  // Taken before Show, so the measured span contains the full display time.
  const DWORD before = GetTickCount();
  splash->Show(Splash(64, 32, 1, 100));
  ASSERT_NE(splash->Window(), nullptr);
  g_dispatchedAt = 0;
  // Posted after Show has returned, so only the wait inside Close can dispatch it.
  PostMessageA(recorder, WM_APP, 0, 0);
  splash->Close();
  const DWORD after = GetTickCount();
  EXPECT_GE(after - before, 1000u) << "one second after it was shown";
  EXPECT_NE(g_dispatchedAt, 0u) << "messages are dispatched while waiting";
  EXPECT_EQ(splash->Window(), nullptr);

  // With no display time it closes at once (well before the second above).
  splash->Show(Splash(64, 32, 0, 100));
  ASSERT_NE(splash->Window(), nullptr);
  const DWORD start = GetTickCount();
  splash->Close();
  EXPECT_LT(GetTickCount() - start, 900u);
  // The window has to go first, because a class still in use cannot be unregistered.
  DestroyWindow(recorder);
  UnregisterClassA(wc.lpszClassName, wc.hInstance);
}

// With a presetup.bmp in the folder passed to Show, the window takes the bitmap's size and gets
// its outline from presetup.rgn. The region narrows the lowest ten rows by ten pixels at each
// side, so (2, 195) is outside and (12, 195) inside.
TEST_F(ArtWindows, PresetupBitmapWindowWithItsProgressBar) {
  scratch.Write("presetup.bmp", BitmapFile(320, 200));
  scratch.Write("presetup.rgn", EncodeRegionData({{0, 0, 320, 190}, {10, 190, 310, 200}}));
  presetup->Show(scratch.path(), "setup");
  HWND w = PresetupHwnd();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(presetup->Visible());
  EXPECT_EQ(ClassOf(w), "OmbxMainWindow");
  EXPECT_EQ(Text(w), "KYPresetupWindow");
  EXPECT_EQ(GetWindow(w, GW_OWNER), mainWindow);
  EXPECT_FALSE(GetWindowLongA(w, GWL_STYLE) & (WS_CAPTION | WS_BORDER));
  const RECT r = WindowRect(w);
  EXPECT_EQ(r.right - r.left, 320);
  EXPECT_EQ(r.bottom - r.top, 200);
  EXPECT_EQ(r.left, work.Left + (work.Width() - 320) / 2) << "no splash: centred";
  EXPECT_EQ(r.top, work.Top + (work.Height() - 200) / 2);
  HRGN rgn = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(GetWindowRgn(w, rgn), COMPLEXREGION);
  EXPECT_FALSE(PtInRegion(rgn, 2, 195));
  EXPECT_TRUE(PtInRegion(rgn, 12, 195));
  DeleteObject(rgn);

  HWND bar = static_cast<HWND>(presetup->ProgressBar());
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(GetParent(bar), w);
  EXPECT_STRCASEEQ(ClassOf(bar).c_str(), "msctls_progress32");
  RECT br = WindowRect(bar);
  // Treats the rectangle as two points and turns screen coordinates into client coordinates of the
  // parent.
  MapWindowPoints(nullptr, w, reinterpret_cast<POINT*>(&br), 2);
  EXPECT_EQ(br.left, 76);
  EXPECT_EQ(br.top, 160);
  EXPECT_EQ(br.right - br.left, 167);
  EXPECT_EQ(br.bottom - br.top, 16);
  PBRANGE range{};
  // Given a PBRANGE, the message fills in both limits; the dialog test asks for the upper limit
  // alone through the return value.
  SendMessageA(bar, PBM_GETRANGE, 0, LPARAM(&range));
  EXPECT_EQ(range.iLow, 0);
  EXPECT_EQ(range.iHigh, 100);
  EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 0);
  EXPECT_EQ(SendMessageA(bar, kGetStep, 0, 0), 1);
  // A COLORREF holds blue in its high byte: this is red 76, green C8, blue FF, a light blue.
  EXPECT_EQ(SendMessageA(bar, kGetBarColour, 0, 0), 0xFFC876);
  EXPECT_EQ(SendMessageA(bar, kGetBackgroundColour, 0, 0), 0xFFFFEB);
  // The bitmap is painted around the bar.
  EXPECT_EQ(ScreenPixel(r.left + 5, r.top + 5), PixelColour(5, 5));
  // Both sample points lie clear of the bar, which covers x 76 to 243 and y 160 to 176.
  EXPECT_EQ(ScreenPixel(r.left + 300, r.top + 100), PixelColour(300, 100));

  presetup->SetProgress(42);
  EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 42);
  presetup->SetCaption("docs");
  EXPECT_EQ(Text(w), "Preparing \"docs\" package...");
  // Shown again: the same window, progress back at 0.
  presetup->Show(scratch.path(), "setup");
  // A second Show must reuse the window, not create another one beside it.
  EXPECT_EQ(PresetupHwnd(), w);
  EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 0);

  presetup->Close();
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(presetup->Window(), nullptr);
  EXPECT_FALSE(presetup->Visible());
  presetup->SetProgress(10);  // no window: nothing happens
}

// The scratch folder holds no presetup.bmp, so Show falls back to the dialog, which has a caption,
// an icon and a text besides the bar.
TEST_F(ArtWindows, PresetupDialogWithoutABitmap) {
  presetup->Show(scratch.path(), "setup");
  HWND w = PresetupHwnd();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(presetup->Visible());
  EXPECT_EQ(Text(w), "Preparing \"setup\" package...");
  EXPECT_EQ(GetWindow(w, GW_OWNER), mainWindow);
  // WS_CAPTION consists of two bits, so the whole mask is compared; a plain border would set one
  // of them.
  EXPECT_EQ(GetWindowLongA(w, GWL_STYLE) & WS_CAPTION, WS_CAPTION);
  // Dialog units depend on the dialog's font, so the expected client size is converted by the
  // dialog itself instead of being given in pixels.
  RECT units{0, 0, 200, 70};
  MapDialogRect(w, &units);
  RECT client{};
  GetClientRect(w, &client);
  EXPECT_EQ(client.right, units.right);
  EXPECT_EQ(client.bottom, units.bottom);
  const RECT r = WindowRect(w);
  EXPECT_EQ(r.left, work.Left + (work.Width() - (r.right - r.left)) / 2);
  EXPECT_EQ(r.top, work.Top + (work.Height() - (r.bottom - r.top)) / 2);

  HWND bar = GetDlgItem(w, kPresetupProgressId);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(static_cast<HWND>(presetup->ProgressBar()), bar);
  EXPECT_STRCASEEQ(ClassOf(bar).c_str(), "msctls_progress32");
  RECT expected{42, 52, 149, 10};  // position and size, each converted from dialog units
  MapDialogRect(w, &expected);
  // Measured on the screen and mapped back to the client area, to match the converted units.
  RECT br = WindowRect(bar);
  MapWindowPoints(nullptr, w, reinterpret_cast<POINT*>(&br), 2);
  EXPECT_EQ(br.left, expected.left);
  EXPECT_EQ(br.top, expected.top);
  EXPECT_EQ(br.right - br.left, expected.right);
  EXPECT_EQ(br.bottom - br.top, expected.bottom);
  EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, FALSE, 0), 100);
  EXPECT_EQ(SendMessageA(bar, kGetStep, 0, 0), 1);

  HWND text = GetDlgItem(w, kPresetupTextId);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(Text(text), kPresetupText);
  // Without SS_NOPREFIX an ampersand in the text would be taken as a shortcut mark.
  EXPECT_TRUE(GetWindowLongA(text, GWL_STYLE) & SS_NOPREFIX);
  HWND icon = GetDlgItem(w, kPresetupIconId);
  ASSERT_NE(icon, nullptr);
  EXPECT_NE(SendMessageA(icon, STM_GETICON, 0, 0), 0) << "the program icon MAINICON";

  presetup->SetProgress(7);
  EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 7);
  presetup->SetCaption("docs");
  EXPECT_EQ(Text(w), "Preparing \"docs\" package...");
}

// While a splash is visible the pre-setup window leaves the centre free and keeps 20 pixels from
// the right and bottom edges of the work area. Closing it closes the splash as well, here at once
// because the display time is 0.
TEST_F(ArtWindows, PresetupSitsInTheWorkAreaCornerWhileASplashIsShown) {
  scratch.Write("presetup.bmp", BitmapFile(320, 200));
  splash->Show(Splash(64, 32, 0, 100));
  ASSERT_NE(splash->Window(), nullptr);
  presetup->Show(scratch.path(), "setup");
  const RECT r = WindowRect(PresetupHwnd());
  EXPECT_EQ(r.right, work.Right - 20);
  EXPECT_EQ(r.bottom, work.Bottom - 20);
  presetup->Close();
  EXPECT_EQ(presetup->Window(), nullptr);
  EXPECT_EQ(splash->Window(), nullptr) << "the splash closes with the pre-setup window";
}

// Plays a preparation run through its callbacks, once to a normal end and once cut short by an
// exception. Both ways must destroy the windows, which is left to the destructor of
// TPreparationWindows.
TEST_F(ArtWindows, PreparationCallbacksDriveTheWindowsUntilTheRunEnds) {
  scratch.Write("splash.bmp", SplashFile(64, 32, 0, 100));
  for (bool throws : {false, true}) {
    // Kept outside the try block so that the handles can be checked after the windows object is
    // gone.
    HWND splashWindow = nullptr, presetupWindow = nullptr;
    try {
      TPreparationWindows windows(mainWindow, nullptr);
      TSplash& splash = windows.Splash();
      TPresetup& presetup = windows.Presetup();
      TPrepareState state;
      // With this total, 1000 units make one percent of the bar.
      state.Total = 100000;
      state.PackageFolder = scratch.path();
      state.PackageName = "setup";
      windows.Connect(state);
      std::string dest;
      // Window art such as splash.bmp and presetup.ini leaves the pre-setup window closed; the
      // first ordinary file, readme.txt, opens it.
      BeforePrepareFile(state, "splash.bmp", dest);
      EXPECT_EQ(presetup.Window(), nullptr) << "window art does not open the pre-setup window";
      // The splash appears only after its file is complete, from the path given here.
      AfterPrepareFile(state, "splash.bmp", scratch / "splash.bmp");
      EXPECT_TRUE(splash.Visible());
      BeforePrepareFile(state, "presetup.ini", dest);
      EXPECT_EQ(presetup.Window(), nullptr);
      BeforePrepareFile(state, "readme.txt", dest);
      ASSERT_TRUE(presetup.Visible());
      EXPECT_EQ(Text(static_cast<HWND>(presetup.Window())), "Preparing \"setup\" package...");
      EXPECT_EQ(WindowRect(static_cast<HWND>(presetup.Window())).right, work.Right - 20) << "beside the splash";
      HWND bar = static_cast<HWND>(presetup.ProgressBar());
      // One unit alone is far below a percent, so the bar reaches 1 only if the steps are summed
      // up. The next 49000 bring the sum to 50000, which is 50.
      for (int i = 0; i < 1000; ++i) PrepareProgress(state, "readme.txt", 1);
      EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 1);
      PrepareProgress(state, "readme.txt", 49000);
      EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 50);
      windows.StartPackage("docs");
      EXPECT_EQ(Text(static_cast<HWND>(presetup.Window())), "Preparing \"docs\" package...");
      // Fetched while the windows are still open, since the wrappers are gone after the block.
      splashWindow = static_cast<HWND>(splash.Window());
      presetupWindow = static_cast<HWND>(presetup.Window());
      if (throws) throw std::runtime_error("extraction failed");
    } catch (const std::runtime_error&) {
    }
    // Proves that the run came as far as saving the handles; with null handles the checks below
    // would pass without meaning.
    ASSERT_NE(splashWindow, nullptr);
    EXPECT_FALSE(IsWindow(presetupWindow)) << throws;
    EXPECT_FALSE(IsWindow(splashWindow)) << throws;
  }
}

}  // namespace
}  // namespace ky::test
