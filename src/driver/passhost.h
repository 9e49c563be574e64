// The installation passes' host in a run: the plug-in host's events, the progress event, the
// engine's texts and boxes, the main window and the stop flag.
#pragma once

#include <cstdint>
#include <memory>

#include "install/passhost.h"

namespace ky {

class TProgressEvents;

class TDriverPassHost final : public TPassHost {
public:
  // The progress counts shared with the other passes of the run (none: no progress).
  TDriverPassHost(uint64_t* done, uint64_t* total, uint64_t unit);
  ~TDriverPassHost() override;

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
  uint64_t* done_;
  uint64_t* total_;
  uint64_t unit_;
  std::unique_ptr<TProgressEvents> progress_;
};

}  // namespace ky
