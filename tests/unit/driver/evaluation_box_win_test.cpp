// The evaluation error box (Windows): an expression error is shown once in a box captioned
// "Expression evaluation error" with the error's message, and the caller gets the silent
// abort. Needs a display (run the Windows tests under Xvfb); skipped without one.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "expr/evaluate.h"
#include "expr/ky_evaluator.h"
#include "model/database.h"
#include "driver/evaluation_box.h"
#include "ui/msgbox.h"
#include "sys/win.h"

namespace ky {
namespace {

bool DisplayAvailable() {
  HWND probe = CreateWindowExA(0, "STATIC", "probe", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  if (!probe) return false;
  DestroyWindow(probe);
  return true;
}

struct Watch {
  std::atomic<bool> stop{false};
  std::vector<std::string> texts;  // one per box seen
};

// Answers every box with the caption and records its text, until told to stop.
DWORD WINAPI WatchBoxes(void* param) {
  auto* watch = static_cast<Watch*>(param);
  HWND last = nullptr;
  while (!watch->stop) {
    HWND box = FindWindowA("#32770", kEvaluationErrorCaption);
    if (box && box != last && IsWindowVisible(box)) {
      char text[1024] = {};
      GetDlgItemTextA(box, 0xFFFF, text, sizeof(text) - 1);
      watch->texts.push_back(text);
      last = box;
      PostMessageA(box, WM_COMMAND, IDOK, 0);
    }
    Sleep(20);
  }
  return 0;
}

TEST(EvaluationBoxWinTest, ErrorShownOnceThenSilentAbort) {
  if (!DisplayAvailable()) GTEST_SKIP() << "no display: message boxes cannot be shown";
  TkyEvaluator evaluator;
  auto db = TkyMainDatabase::Create();
  db->SetEvaluator(&evaluator);

  std::string expected;
  try {
    std::string result;
    EvaluateText(db.get(), 0, "(1 +", result, 0, true);  // no reporter yet: the error itself
  } catch (const EAbort&) {
    FAIL() << "aborted without a reporter";
  } catch (const Exception& e) {
    expected = e.what();
  }
  ASSERT_FALSE(expected.empty());

  TMessageBoxes boxes;
  ConnectEvaluationErrorBox(evaluator, boxes);
  Watch watch;
  HANDLE thread = CreateThread(nullptr, 0, WatchBoxes, &watch, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  std::string result;
  EXPECT_THROW(EvaluateText(db.get(), 0, "(1 +", result, 0, true), EAbort);
  // Nested: the condition of a variable read while substituting fails; still one box.
  auto* v = db->Variables->AddNew<TkyVariable>();
  v->Name = "Bad";
  v->Condition = "1 /";
  db->ConditionsEnabled = true;
  EXPECT_THROW(EvaluateText(db.get(), 0, "%Bad% = 1", result, 0, true), EAbort);
  watch.stop = true;
  WaitForSingleObject(thread, 5000);
  CloseHandle(thread);

  ASSERT_EQ(watch.texts.size(), 2u);
  EXPECT_EQ(watch.texts[0], expected);
}

}  // namespace
}  // namespace ky
