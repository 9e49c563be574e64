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

TDriverPassHost::TDriverPassHost(TEngine& engine, uint64_t* done, uint64_t* total, uint64_t unit)
    : engine_(engine), done_(done), total_(total), unit_(unit) {}
TDriverPassHost::~TDriverPassHost() = default;

int32_t TDriverPassHost::BeforeItems(int32_t group) { return SendBeforeProcessItems(engine_.host, group); }
void TDriverPassHost::AfterItems(int32_t group) { SendAfterProcessItems(engine_.host, group); }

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

int32_t TDriverPassHost::BeforeItem(int32_t block) { return SendBeforeItem(engine_.host, block, false); }
void TDriverPassHost::AfterItem(int32_t block) { SendAfterItem(engine_.host, block, true, false); }
void TDriverPassHost::FreeItemBlock(int32_t block) { ParamsBlocks().DestroyBlock(block); }

void TDriverPassHost::AddProgressUnit() {
  if (done_ && total_) *done_ = std::min(*total_, *done_ + unit_);
}

void TDriverPassHost::Progress(const std::string& what, const std::string& item) {
  if (done_ && total_) engine_.progress.Report(what, item, *done_, *total_);
}

void TDriverPassHost::ShowStatus(const std::string& text) { ShowStatusText(engine_.host, text); }
void TDriverPassHost::HideStatus() { HideStatusText(engine_.host); }
std::string TDriverPassHost::EngineString(int n) { return ky::EngineString(n); }
void TDriverPassHost::Error(const std::string& text) { ErrorBoxWithCaption("Error", text); }
void* TDriverPassHost::OwnerWindow() { return engine_.mainWindow; }
bool TDriverPassHost::StopFlag() { return engine_.stopFlag; }

}  // namespace ky
