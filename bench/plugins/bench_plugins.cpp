// 100,000 events sent by the engine through the host to two loaded plug-ins (the minimal C
// plug-in, copied twice), against calling the same two EventProcs directly (the floor); and
// 10,000 sends from a worker thread, carried to the main thread through a window message,
// against the same sends on the main thread. Best of several rounds; prints the ratios.
#include "sys/win.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "expr/ky_evaluator.h"
#include "model/database.h"
#include "plugins/buildblock.h"
#include "plugins/host.h"
#include "plugins/hostplatform_win.h"

namespace {

using namespace ky;

constexpr int kEvents = 100000;
constexpr int kCrossSends = 10000;
constexpr int kRounds = 5;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Returns the time of one whole run, the smallest of five, not the time per event; the division by
// the count comes at printing.
template <typename F>
double Best(F&& run) {
  double best = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, Seconds(std::chrono::steady_clock::now() - start));
  }
  return best;
}

// Messages sent from the worker arrive here on the main thread, since that thread created the
// window. The handler's result is returned as the result of the window message.
LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == 0x5911) return CrossThreadSendHandler(static_cast<uintptr_t>(wParam));
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

int main() {
  char self[MAX_PATH] = {}, temp[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  GetTempPathA(MAX_PATH, temp);
  std::string exeDir = self;
  // Keeps the closing backslash, so a file name can be appended directly. Without any backslash
  // npos + 1 is 0 and the folder is empty, which makes the name relative.
  exeDir = exeDir.substr(0, exeDir.find_last_of('\\') + 1);
  const std::string dir = std::string(temp) + "ky-bench-plugins\\";
  // Windows returns the module already loaded when the same path is loaded again, so two separate
  // plug-ins need two files in two folders.
  for (int i = 0; i < 2; ++i) {
    std::string folder = dir + "plugins\\" + std::to_string(i) + "\\";
    // CreateDirectoryA makes one level at a time, so the parents come first. It fails for a folder
    // that exists, which is why the results are ignored; a folder that is really absent shows when
    // the copy fails.
    CreateDirectoryA(dir.c_str(), nullptr);
    CreateDirectoryA((dir + "plugins").c_str(), nullptr);
    CreateDirectoryA(folder.c_str(), nullptr);
    if (!CopyFileA((exeDir + "kyminimal.dll").c_str(), (folder + "kyminimal.dll").c_str(), FALSE)) {
      std::printf("cannot copy kyminimal.dll to %s\n", folder.c_str());
      return 1;
    }
  }

  WNDCLASSA wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "KyBenchPlugins";
  RegisterClassA(&wc);
  // A message-only window is never shown but still receives messages. It must be created on this
  // thread, because Windows runs a window's procedure on the thread that created it.
  HWND window = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);

  TkyEvaluator evaluator;
  auto db = TkyMainDatabase::Create();
  db->SetEvaluator(&evaluator);
  // The package's temppath is the folder prepared above, and it lists the same plug-in id twice,
  // once for each copy.
  db->LoadFromString("<kyproject><packages><package id=\"main\" temppath=\"" + dir +
                         "\"><plugins><plugin id=\"minimal\"/><plugin id=\"minimal\"/></plugins></package></packages>"
                         "</kyproject>",
                     "kyproject");
  TPluginHost host;
  host.Attach(db.get(), WindowsHostPlatform(window), WindowsHostServices());
  // Both plug-ins have to be present, as items 0 and 1 are used directly below.
  if (!host.Plugins().LoadPackagePlugins(*db->Packages->Item(0)) || host.Plugins().Count() != 2) {
    std::printf("the two plug-ins did not load\n");
    return 1;
  }
  // These addresses point into the loaded libraries and are valid only until UnloadAll.
  TEventProc procs[2] = {host.Plugins().Item(0)->EventProc(), host.Plugins().Item(1)->EventProc()};
  const int32_t message = host.Names().Register("BENCH_EVENT");
  // Looked up once and kept, so the floor calls pass the name without paying for finding it.
  const std::string name = host.Names().NameOf(message);

  // Being volatile, it is really read and written for each result, so the compiler cannot treat
  // the results as unused.
  volatile int32_t sink = 0;
  // One event here is a call to both plug-ins, which makes the floor comparable with a single send
  // that reaches the two.
  double floor = Best([&] {
    for (int i = 0; i < kEvents; ++i) {
      sink = sink + procs[0](message, name.c_str(), 0, 0);
      sink = sink + procs[1](message, name.c_str(), 0, 0);
    }
  });
  double plain = Best([&] {
    for (int i = 0; i < kEvents; ++i) sink = sink + host.SendEvent(message, 0, 0, false, true);
  });
  double withBlock = Best([&] {
    // A new block is built for every send, so its cost is part of the figure.
    for (int i = 0; i < kEvents; ++i) sink = sink + host.SendEvent(message, BuildBlock(host.Blocks(), {"C:\\App\\file.dll", 1024}), 0, true, true);
  });

  double sameThread = Best([&] {
    // The same sends as the worker makes below, in number and block contents, so that the ratio
    // shows the cost of crossing threads.
    for (int i = 0; i < kCrossSends; ++i) sink = sink + host.SendEvent(message, BuildBlock(host.Blocks(), {"item", i}), 0, true, true);
  });
  // The main thread has to keep handling messages while the worker sends, or the sends carried to
  // it could not be completed. Starting and joining the thread is part of the time.
  double crossThread = Best([&] {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      for (int i = 0; i < kCrossSends; ++i) sink = sink + host.SendEvent(message, BuildBlock(host.Blocks(), {"item", i}), 0, true, true);
      done = true;
    });
    while (!done) {
      // Setting done wakes nobody, so the wait is limited to 10 ms and the flag is then read
      // again. The queue is emptied after each wait because this call reports only input that is
      // new since the last look.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    // A std::thread destroyed while still joinable ends the program. After the join the main
    // thread can also use sink again.
    worker.join();
  });

  // The plug-ins go first, then the host lets go of the database, and only then is the window it
  // was attached with destroyed.
  host.Plugins().UnloadAll();
  host.Detach();
  DestroyWindow(window);

  // For example, 0.05 s for 100,000 events is 500 ns each.
  auto ns = [](double seconds, int count) { return seconds * 1e9 / count; };
  std::printf("%d events to two plug-ins (best of %d rounds)\n", kEvents, kRounds);
  std::printf("  direct EventProc calls (floor): %8.1f ns per event\n", ns(floor, kEvents));
  std::printf("  Send, no block:                 %8.1f ns per event  (%.1fx the floor)\n", ns(plain, kEvents),
              plain / floor);
  std::printf("  Send, block built and destroyed:%8.1f ns per event  (%.1fx the floor)\n", ns(withBlock, kEvents),
              withBlock / floor);
  std::printf("%d sends with a block\n", kCrossSends);
  std::printf("  on the main thread:             %8.1f ns per send\n", ns(sameThread, kCrossSends));
  std::printf("  from a worker thread:           %8.1f ns per send  (%.1fx the same-thread send)\n",
              ns(crossThread, kCrossSends), crossThread / sameThread);
  return 0;
}
