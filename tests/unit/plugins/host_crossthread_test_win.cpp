// Sends from a worker thread: carried to the main thread through the hidden main window's
// message 0x5911 and answered there, as if sent on the main thread.
#include "host_fixture.h"

#include <atomic>

#include "driver/mainwnd.h"
#include "plugins/buildblock.h"
#include "sys/errors.h"

namespace ky::test {
namespace {

// Without a display (Wine without X) no top-level window can be created; a message-only
// window that hands 0x5911 to the same handler stands in for the hidden main window then.
LRESULT CALLBACK StandInProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kCrossThreadSendMessage) return static_cast<LRESULT>(CrossThreadSendHandler(static_cast<uintptr_t>(wParam)));
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class CrossThread : public HostFixture {
protected:
  void SetUp() override {
    HostFixture::SetUp();
    hooks.onCrossThreadSend = CrossThreadSendHandler;
    mainWindow = CreateMainWindow(nullptr, hooks);
    if (!mainWindow) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = StandInProc;
      wc.hInstance = GetModuleHandleA(nullptr);
      wc.lpszClassName = "KyCrossThreadStandIn";
      RegisterClassA(&wc);
      standIn = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
      mainWindow = standIn;
    }
    ASSERT_NE(mainWindow, nullptr);
  }
  void TearDown() override {
    HostFixture::TearDown();
    if (standIn) DestroyWindow(standIn);
    else DestroyMainWindow(mainWindow);
  }

  HWND standIn = nullptr;
  MainWindowHooks hooks;

  // Runs `work` on a worker thread while this thread pumps its messages.
  void OnWorker(const std::function<void()>& work) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      work();
      done = true;
    });
    while (!done) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    worker.join();
  }
};

TEST_F(CrossThread, WorkerSendArrivesOnTheMainThreadWithTheSameAnswer) {
  AddElementLibrary("main", 0, "scripted_a");
  AddElementLibrary("main", 1, "scripted_b");
  Project(Package("main", Plugin("scripted_a", "<on event=\"MY_EVENT\"><getvar name=\"Where\"/></on>") +
                              Plugin("scripted_b", "<on event=\"MY_EVENT\" answer=\"7\"><result str=\"{p0}\"/></on>")),
          "<variables><var name=\"Where\" value=\"here\"/></variables>");
  ASSERT_TRUE(host().Plugins().LoadPackagePlugins(*PackageByID("main")));
  int32_t message = host().Names().Register("MY_EVENT");

  int32_t result = host().Blocks().CreateBlock();
  int32_t same = host().Send(0, message, BuildBlock(host().Blocks(), {"from main"}), result, false, true);
  EXPECT_EQ(same, 7);

  scriptThreads.clear();
  int32_t crossAnswer = 0, crossCommand = 0, params = 0;
  std::thread::id workerThread;
  int32_t workerResult = host().Blocks().CreateBlock();
  OnWorker([&] {
    workerThread = std::this_thread::get_id();
    params = BuildBlock(host().Blocks(), {"from worker"});
    crossAnswer = host().Send(0, message, params, workerResult, false, true);
    crossCommand = host().Send(0, CM_GETVARIABLE, BuildBlock(host().Blocks(), {"Where"}), workerResult, false, true);
  });
  EXPECT_EQ(crossAnswer, same);
  EXPECT_EQ(crossCommand, 0);
  EXPECT_FALSE(host().Blocks().Exists(params)) << "destroyed by the main thread";
  EXPECT_EQ(std::string(host().Blocks().GetStr(workerResult, 0)), "from worker");
  EXPECT_EQ(std::string(host().Blocks().GetStr(workerResult, 1)), "here") << "the command's result";
  ASSERT_EQ(scriptThreads.size(), 1u);  // the before-scripts; b answered, so no after-scripts
  EXPECT_EQ(scriptThreads[0], std::this_thread::get_id());
  EXPECT_NE(scriptThreads[0], workerThread);
  std::vector<LogLine> lines = LinesOf("MY_EVENT");
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2].params, "[s:\"from worker\"]");
  EXPECT_EQ(lines[3].params, "[s:\"from worker\"]");
  host().Blocks().DestroyBlock(result);
  host().Blocks().DestroyBlock(workerResult);
}

TEST_F(CrossThread, WorkerMessageToOnePluginIsCarriedOverToo) {
  AddElementLibrary("main", 0, "scripted_a");
  // a answers and, while it handles the message, sends a note whose scripts show the thread.
  Project(Package("main", Plugin("scripted_a", "<on event=\"MY_EVENT\" answer=\"3\"><send message=\"NOTE\"/></on>")));
  ASSERT_TRUE(host().Plugins().LoadPackagePlugins(*PackageByID("main")));
  int32_t message = host().Names().Register("MY_EVENT");
  scriptThreads.clear();
  int32_t answer = 0, params = 0;
  OnWorker([&] {
    params = BuildBlock(host().Blocks(), {"x"});
    answer = host().SendToPlugin(1, message, params, 0, true);
  });
  EXPECT_EQ(answer, 3);
  EXPECT_FALSE(host().Blocks().Exists(params));
  ASSERT_FALSE(scriptThreads.empty());
  for (const std::thread::id& t : scriptThreads) EXPECT_EQ(t, std::this_thread::get_id());
}

TEST_F(CrossThread, ExceptionOfTheDeliveryReachesTheWorker) {
  Project(Package("main", ""));
  host().Services().RunEvents = [](TkyMainDatabase&, TXMLObject*, int32_t, bool, TkyEventWhenHandle,
                                   const std::string&) -> int32_t { throw EAbort(); };
  bool aborted = false;
  OnWorker([&] {
    try {
      host().SendEvent(EV_START, 0, 0, false, true);
    } catch (const EAbort&) {
      aborted = true;
    }
  });
  EXPECT_TRUE(aborted);
}

// A worker's event that nothing could receive (no plug-in loaded, no script of it) is not
// carried to the main thread; one with a script, or with a plug-in loaded, still is.
TEST_F(CrossThread, UnheardWorkerEventStaysOnTheWorker) {
  Project(Package("main", ""), "<variables><var name=\"Where\" value=\"here\"/></variables>");
  host().Services().HasEvents = [](const TkyMainDatabase&, const std::string& id) { return id == "EV_AFTERPROCESSITEM"; };
  scriptCalls.clear();
  int32_t unheard = -1, heard = -1, params = 0, command = -1;
  int32_t result = host().Blocks().CreateBlock();
  OnWorker([&] {
    params = BuildBlock(host().Blocks(), {"x"});
    unheard = host().SendEvent(EV_BEFOREPROCESSITEM, params, 0, true, false);
    heard = host().SendEvent(EV_AFTERPROCESSITEM, BuildBlock(host().Blocks(), {"y"}), 0, true, true);
    // A command is performed whatever listens.
    command = host().Send(0, CM_GETVARIABLE, BuildBlock(host().Blocks(), {"Where"}), result, false, true);
  });
  EXPECT_EQ(unheard, 0);
  EXPECT_EQ(heard, 0);
  EXPECT_FALSE(host().Blocks().Exists(params)) << "the params block is destroyed all the same";
  EXPECT_EQ(scriptCalls, (std::vector<std::string>{"before:EV_AFTERPROCESSITEM", "after:EV_AFTERPROCESSITEM"}));
  EXPECT_EQ(command, 0);
  EXPECT_EQ(std::string(host().Blocks().GetStr(result, 0)), "here") << "the command ran";
  host().Blocks().DestroyBlock(result);
}

// With a plug-in loaded every event goes over, and the plug-in sees it.
TEST_F(CrossThread, WorkerEventReachesALoadedPluginWithoutScripts) {
  AddElementLibrary("main", 0, "scripted_a");
  Project(Package("main", Plugin("scripted_a", "<on event=\"EV_BEFOREPROCESSITEM\" answer=\"5\"/>")));
  host().Services().HasEvents = [](const TkyMainDatabase&, const std::string&) { return false; };
  ASSERT_TRUE(host().Plugins().LoadPackagePlugins(*PackageByID("main")));
  int32_t answer = -1;
  OnWorker([&] { answer = host().SendEvent(EV_BEFOREPROCESSITEM, BuildBlock(host().Blocks(), {"z"}), 0, true, false); });
  EXPECT_EQ(answer, 5);
  EXPECT_EQ(LinesOf("EV_BEFOREPROCESSITEM").size(), 1u);
}

}  // namespace
}  // namespace ky::test
