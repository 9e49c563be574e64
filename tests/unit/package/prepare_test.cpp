// The preparation callbacks: destinations, the stop at the first data entry, when the
// windows are asked for, and the progress percentage.
#include <gtest/gtest.h>

#include "package/prepare.h"

namespace ky {
namespace {

// The hooks built by State capture this recorder, so it has to outlive the state and stay where it
// is. Showing a window also sets its visible flag, so the code under test sees the window as open
// from the next query on.
struct TRecorder {
  bool presetupShown = false, splashShown = false;
  int presetupCalls = 0;
  std::vector<std::string> splashes, folders;
  std::vector<int> positions;
  TPrepareState State(int64_t total) {
    TPrepareState s;
    s.Total = total;
    s.PackageFolder = "C:\\Work\\setup\\";
    s.Hooks.PresetupVisible = [this] { return presetupShown; };
    s.Hooks.ShowPresetup = [this] {
      presetupShown = true;
      ++presetupCalls;
    };
    s.Hooks.SplashVisible = [this] { return splashShown; };
    s.Hooks.ShowSplash = [this](const std::string& p) {
      splashShown = true;
      splashes.push_back(p);
    };
    s.Hooks.SetProgress = [this](int p) { positions.push_back(p); };
    s.Hooks.CreateFolder = [this](const std::string& f) { folders.push_back(f); };
    return s;
  }
};

// A destination is the package folder followed by the entry name, and the folder created for it is
// that path without its last part.
TEST(Prepare, DestinationsAndTheStopAtData) {
  TRecorder r;
  TPrepareState s = r.State(1000);
  std::string dest;
  EXPECT_EQ(BeforePrepareFile(s, "plugins\\0\\wizard.dll", dest), 1);
  EXPECT_EQ(dest, "C:\\Work\\setup\\plugins\\0\\wizard.dll");
  EXPECT_EQ(r.folders.back(), "C:\\Work\\setup\\plugins\\0");
  dest.clear();
  // The "data\" prefix is matched without regard to case. The answer -1 stops the extraction, and
  // dest stays empty because nothing is to be written.
  EXPECT_EQ(BeforePrepareFile(s, "DATA\\core\\a.exe", dest), -1);
  EXPECT_TRUE(dest.empty());
  EXPECT_EQ(BeforePrepareFile(s, "database", dest), 1) << "only \"data\\\" starts the data part";
}

TEST(Prepare, ThePresetupWindowOpensWithTheFirstEntryThatIsNotWindowArt) {
  struct {
    const char* entry;
    bool opens;
  } cases[] = {{"splash.bmp", false}, {"splash.rgn", false}, {"presetup.bmp", false}, {"PRESETUP.ini", false},
               {"readme.txt", true},  {"packagedb", true},   {"data\\c\\x", true}};
  // A fresh recorder for each entry, since a window opened by one case would still count as
  // visible in the next. The data entry opens the window too, although it also ends the
  // preparation.
  for (auto& c : cases) {
    TRecorder r;
    TPrepareState s = r.State(1000);
    std::string dest;
    BeforePrepareFile(s, c.entry, dest);
    EXPECT_EQ(r.presetupShown, c.opens) << c.entry;
  }
  // Each triple changes one condition that alone keeps the window closed: quiet mode, the window
  // switched off, or a total of zero.
  for (auto [quiet, noPresetup, total] : {std::tuple{true, false, 1000}, {false, true, 1000}, {false, false, 0}}) {
    TRecorder r;
    TPrepareState s = r.State(total);
    s.Quiet = quiet;
    s.NoPresetup = noPresetup;
    std::string dest;
    BeforePrepareFile(s, "readme.txt", dest);
    EXPECT_FALSE(r.presetupShown) << quiet << noPresetup << total;
  }
  TRecorder r;
  TPrepareState s = r.State(1000);
  std::string dest;
  BeforePrepareFile(s, "a", dest);
  BeforePrepareFile(s, "b", dest);
  EXPECT_EQ(r.presetupCalls, 1);
}

TEST(Prepare, SplashAfterItsBitmapUnlessQuiet) {
  TRecorder r;
  TPrepareState s = r.State(1000);
  EXPECT_EQ(AfterPrepareFile(s, "readme.txt", "x"), 1);
  EXPECT_TRUE(r.splashes.empty());
  AfterPrepareFile(s, "Splash.BMP", "C:\\Work\\setup\\Splash.BMP");
  // The splash window is already visible here, so the second bitmap is not shown and "again" must
  // not appear in the list.
  AfterPrepareFile(s, "splash.bmp", "again");
  EXPECT_EQ(r.splashes, std::vector<std::string>{"C:\\Work\\setup\\Splash.BMP"});
  TRecorder q;
  TPrepareState quiet = q.State(1000);
  quiet.Quiet = true;
  AfterPrepareFile(quiet, "splash.bmp", "x");
  EXPECT_TRUE(q.splashes.empty());
}

TEST(Prepare, ProgressMovesOnlyWhenTheRoundedPercentChanges) {
  TRecorder r;
  TPrepareState s = r.State(100000);
  // A thousand single bytes of 100000 make 1 percent, and the window hears of it once, not a
  // thousand times; the starting 0 is not reported either.
  for (int i = 0; i < 1000; ++i) PrepareProgress(s, "f", 1);
  EXPECT_EQ(r.positions, std::vector<int>{1});
  EXPECT_EQ(s.Done, 1000);
  // 1000 + 99000 reaches the total, so the last position is 100.
  PrepareProgress(s, "f", 99000);
  EXPECT_EQ(r.positions.back(), 100);
  TRecorder z;
  TPrepareState none = z.State(0);
  // With a total of zero there is no percentage to work out, so the hook stays silent.
  PrepareProgress(none, "f", 10);
  EXPECT_TRUE(z.positions.empty());
}

}  // namespace
}  // namespace ky
