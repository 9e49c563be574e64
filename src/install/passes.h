// The passes of registry values, INI entries, shortcuts, environment variables and programs,
// the removal of old references, the uninstaller and the product's registration, connected
// to an installation run for the installation sequence.
#pragma once

#include "install/installation.h"
#include "install/passhost.h"

namespace ky {

class TkySilentSettings;
struct TInstallRun;

// The pass host of an installation run: its events, progress counts, texts and flags.
class TInstallRunHost final : public TPassHost {
public:
  explicit TInstallRunHost(TInstallRun& run) : run_(run) {}

  int32_t BeforeItems(int32_t group) override;
  void AfterItems(int32_t group) override;
  int32_t NewItemBlock(const TItemValues& values) override;
  int32_t BeforeItem(int32_t block) override;
  void AfterItem(int32_t block) override;
  void FreeItemBlock(int32_t block) override;
  void AddProgressUnit() override;
  void Progress(const std::string& what, const std::string& item) override;
  void ShowStatus(const std::string& text) override;
  void HideStatus() override;
  std::string EngineString(int n) override;
  void Error(const std::string& text) override;
  void* OwnerWindow() override;
  bool StopFlag() override;

private:
  TInstallRun& run_;
};

// Every pass of the sequence that is built here; the silent settings are the object the
// product's registration fills and saves.
TInstallationPasses ItemPasses(TkySilentSettings& silent);

}  // namespace ky
