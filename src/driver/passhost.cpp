/*
 * Connects the installation passes to the running engine by turning each host call into a plug-in
 * event, a progress report, an engine text or box, or a read of engine state. For an item, a pass
 * builds a parameter block, sends the before and after events with its number, and then frees it.
 */
#include "driver/passhost.h"

#include <algorithm>

#include "driver/engine.h"
#include "driver/language.h"
#include "kyplugin.h"
#include "plugins/events.h"
#include "plugins/host.h"
#include "plugins/msgparams.h"
#include "ui/msgbox.h"

namespace ky {

TDriverPassHost::TDriverPassHost(uint64_t* done, uint64_t* total, uint64_t unit)
    : done_(done), total_(total), unit_(unit), progress_(std::make_unique<TProgressEvents>()) {}
// Defined here because the header only declares TProgressEvents, and unique_ptr needs the complete
// type to delete it.
TDriverPassHost::~TDriverPassHost() = default;

int32_t TDriverPassHost::BeforeItems(int32_t group) { return SendBeforeProcessItems(group); }
void TDriverPassHost::AfterItems(int32_t group) { SendAfterProcessItems(group); }

// Values are added in list order, so plug-ins see them at the same positions. The caller owns the
// returned block number until it calls FreeItemBlock.
int32_t TDriverPassHost::NewItemBlock(const TItemValues& values) {
  TkyMessageParamsBlocks& blocks = ParamsBlocks();
  const int32_t block = blocks.CreateBlock();
  for (const auto& v : values) {
    if (std::holds_alternative<std::string>(v))
      blocks.AddStr(block, std::get<std::string>(v));
    else
      blocks.AddInt(block, std::get<int32_t>(v));
  }
  return block;
}

int32_t TDriverPassHost::BeforeItem(int32_t block) { return SendBeforeItem(block, false); }
void TDriverPassHost::AfterItem(int32_t block) { SendAfterItem(block, true, false); }
void TDriverPassHost::FreeItemBlock(int32_t block) { ParamsBlocks().DestroyBlock(block); }

void TDriverPassHost::AddProgressUnit() {
  // Capped at the total: 95 of 100 plus a unit of 10 gives 100.
  if (done_ && total_) *done_ = std::min(*total_, *done_ + unit_);
}

void TDriverPassHost::Progress(const std::string& what, const std::string& item) {
  if (done_ && total_) progress_->Report(what, item, *done_, *total_);
}

void TDriverPassHost::ShowStatus(const std::string& text) { ShowStatusText(text); }
void TDriverPassHost::HideStatus() { HideStatusText(); }
std::string TDriverPassHost::EngineString(int n) { return ky::EngineString(n); }
void TDriverPassHost::Error(const std::string& text) { ErrorBoxWithCaption("Error", text); }
// Does not create the window, so the result is null while none has been made.
void* TDriverPassHost::OwnerWindow() { return Engine().mainWindow; }
bool TDriverPassHost::StopFlag() { return Engine().stopFlag; }

}  // namespace ky
