// Writes an install log of 50,000 keys in one section through the INI cache with AppendMode
// (write, release, file on disk), and the same lines with one plain file write (the floor),
// in the same run; then writes every key of that log again with its look-up (what a repair
// does with its log: the file is read, each key found and kept, the file written). Prints the
// times and their ratios to the floor. Best of several rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "sys/fileinfo.h"
#include "sys/fileutils.h"
#include "sys/inicache.h"
#include "sys/win.h"

namespace {

constexpr int kKeys = 50000;
constexpr int kRounds = 5;

std::string Key(int i) { return "File" + std::to_string(i); }
std::string Value(int i) {
  return "C:\\Program Files\\Vendor\\Product\\bin\\module" + std::to_string(i) + ".dll,1,0,12345,01/02/2026 10:11:12";
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main() {
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  const std::string dir = ky::NormalPath(temp);
  const std::string logFile = dir + "ky-bench-install.log";
  const std::string plainFile = dir + "ky-bench-plain.log";

  ky::TIniCache cache;
  double bestIni = 1e9, bestPlain = 1e9, bestAgain = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    ky::DeleteFile(logFile);
    ky::DeleteFile(plainFile);

    auto t0 = std::chrono::steady_clock::now();
    cache.Open(logFile, false)->AppendMode = true;
    for (int i = 0; i < kKeys; ++i) cache.WriteString(logFile, "Files", Key(i), Value(i));
    cache.Release(logFile);
    auto t1 = std::chrono::steady_clock::now();

    std::string text = "[Files]\r\n";
    for (int i = 0; i < kKeys; ++i) {
      text += Key(i);
      text += '=';
      text += Value(i);
      text += "\r\n";
    }
    text += "\r\n";
    ky::SaveFile(plainFile, text);
    auto t2 = std::chrono::steady_clock::now();

    std::string a, b;
    if (!ky::LoadFile(logFile, a) || !ky::LoadFile(plainFile, b) || a != b) {
      std::printf("the two files differ\n");
      return 1;
    }
    // Every key written again, last first, each looked up in the section.
    auto t3 = std::chrono::steady_clock::now();
    for (int i = kKeys - 1; i >= 0; --i) cache.WriteString(logFile, "Files", Key(i), Value(i));
    cache.Release(logFile);
    auto t4 = std::chrono::steady_clock::now();
    if (!ky::LoadFile(logFile, a) || a != b) {
      std::printf("the log written again differs\n");
      return 1;
    }
    bestIni = std::min(bestIni, Seconds(t1 - t0));
    bestPlain = std::min(bestPlain, Seconds(t2 - t1));
    bestAgain = std::min(bestAgain, Seconds(t4 - t3));
  }
  const int64_t size = ky::FileSize(logFile);
  ky::DeleteFile(logFile);
  ky::DeleteFile(plainFile);
  std::printf("INI cache, %d keys in one section, AppendMode: %.1f ms (file of %lld bytes)\n", kKeys,
              bestIni * 1000, static_cast<long long>(size));
  std::printf("floor, the same lines in one plain file write: %.1f ms\n", bestPlain * 1000);
  std::printf("ratio INI cache / floor: %.2f (best of %d rounds)\n", bestIni / bestPlain, kRounds);
  std::printf("every key written again with its look-up (read, %d look-ups, write): %.1f ms, ratio to the floor %.2f\n",
              kKeys, bestAgain * 1000, bestAgain / bestPlain);
  return 0;
}
