// Removes an installed tree of 5,000 files in 100 nested folders the way an uninstallation
// does (the uninstall data built from the install log, every record removed through the pass)
// and, in the same run, the same tree with one DeleteFile per file and one RemoveDirectory per
// folder (the floor). Prints the best of several rounds of each and their ratio.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "expr/ky_evaluator.h"
#include "install/installlog.h"
#include "install/installsystem.h"
#include "install/uninstallpass.h"
#include "install/uninstallsystem.h"
#include "model/access.h"
#include "model/database.h"
#include "model/item_classes.h"
#include "sys/fileinfo.h"
#include "sys/fileutils.h"
#include "sys/inicache.h"
#include "sys/win.h"

namespace {

constexpr int kFolders = 100, kFilesPerFolder = 50, kRounds = 3;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The tree: root\dNN\eNN\fNNN.dat (two levels, 1 KB files). Its folders, parents first, and files.
void MakeTree(const std::string& root, std::vector<std::string>& folders, std::vector<std::string>& files) {
  folders.clear();
  files.clear();
  const std::string block(1024, 'x');
  ky::CreateFolder(root);
  folders.push_back(root);
  for (int d = 0; d < kFolders; ++d) {
    const std::string top = root + "\\d" + std::to_string(d / 10);
    if (d % 10 == 0) {
      ky::CreateFolder(top);
      folders.push_back(top);
    }
    const std::string folder = top + "\\e" + std::to_string(d);
    ky::CreateFolder(folder);
    folders.push_back(folder);
    for (int f = 0; f < kFilesPerFolder; ++f) {
      const std::string file = folder + "\\f" + std::to_string(f) + ".dat";
      ky::SaveFile(file, block);
      files.push_back(file);
    }
  }
}

}  // namespace

int main() {
  char temp[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, temp);
  const std::string base = ky::NormalPath(temp) + "ky-bench-uninstall";
  const std::string logPath = ky::NormalPath(temp) + "ky-bench-uninstall.log";
  std::vector<std::string> folders, files;
  ky::TIniCache cache;
  const std::unique_ptr<ky::TUninstallSystem> uninstallSystem = ky::CreateWindowsUninstallSystem(cache);
  double bestPass = 1e9, bestFloor = 1e9, bestData = 1e9;
  bool complete = true;

  for (int round = 0; round < kRounds; ++round) {
    // The pass: the log as an installation writes it, then the data and the removal.
    MakeTree(base, folders, files);
    ky::DeleteFile(logPath);
    cache.Open(logPath, false)->AppendMode = true;
    for (const auto& f : files) cache.WriteString(logPath, "Core.CopyFiles", f, "");
    for (const auto& f : folders) cache.WriteString(logPath, "Core.CreateDirs", f, "");
    cache.WriteString(logPath, "InstalledFeature", "Main", "");
    cache.ReleaseAll();

    ky::TkyEvaluator evaluator;
    auto db = ky::TkyMainDatabase::Create();
    db->SetEvaluator(&evaluator);
    db->InstallMode = ky::imUninstallMode;
    ky::SetVariable(db.get(), "AppID", "KyBenchUninstallNoProduct");
    auto* feature = db->Features->AddNew<ky::TkyFeature>();
    feature->ID = "Main";
    feature->Components->AddNew<ky::TkyComponent>()->SetID("Core");
    db->Components->AddNew<ky::TkyComponent>()->SetID("Core");
    // The Windows system: no server of the tree is unregistered (a call would raise).
    std::unique_ptr<ky::TInstallSystem> system = ky::CreateWindowsInstallSystem(cache, {});
    ky::TInstallLog log(*system);
    log.SetPath(logPath);
    auto data = ky::TUninstallData::Create();
    std::uint64_t done = 0, total = 0;

    const auto t0 = std::chrono::steady_clock::now();
    ky::BuildUninstallData(*data, db.get(), *uninstallSystem, logPath);
    total = static_cast<std::uint64_t>(ky::CountRecords(*data));
    bestData = std::min(bestData, Seconds(std::chrono::steady_clock::now() - t0));
    ky::TUninstallPass pass(db.get(), *data, *system, *uninstallSystem, log);
    pass.Progress = {&done, &total, nullptr};
    const bool ok = ky::UninstallAll(pass);
    const auto t1 = std::chrono::steady_clock::now();
    complete = complete && ok && !ky::FolderExists(base);
    bestPass = std::min(bestPass, Seconds(t1 - t0));

    // The floor on the same tree.
    MakeTree(base, folders, files);
    const auto t2 = std::chrono::steady_clock::now();
    for (const auto& f : files) DeleteFileA(f.c_str());
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) RemoveDirectoryA(it->c_str());
    const auto t3 = std::chrono::steady_clock::now();
    complete = complete && !ky::FolderExists(base);
    bestFloor = std::min(bestFloor, Seconds(t3 - t2));
  }
  ky::DeleteFile(logPath);
  std::printf("uninstall pass, %d files in %zu folders: %.3f s\n", kFolders * kFilesPerFolder, folders.size(), bestPass);
  std::printf("  of which the uninstall data from the log: %.3f s\n", bestData);
  std::printf("DeleteFile floor, same tree:            %.3f s\n", bestFloor);
  std::printf("ratio pass / floor: %.2f%s\n", bestPass / bestFloor, complete ? "" : "  (INCOMPLETE: something stayed)");
  return complete ? 0 : 1;
}
