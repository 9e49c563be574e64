// Messages and parameter blocks, and the state of the installation: install types,
// features, components, the commands of the plug-in interface that scripts may use, the
// install log and library calls.
#include "functions/builtins.h"
#include "functions/families.h"
#include "model/database.h"
#include "model/features.h"
#include "model/installtypes.h"
#include "plugins/buildblock.h"
#include "plugins/host.h"
#include "sys/paths.h"

namespace ky::builtins {

namespace {

// Raises the error of Host when no plug-in host is connected, so the block functions need no test
// of their own.
TkyMessageParamsBlocks& Blocks(TkyCall& c) { return c.Host().Blocks(); }

// Performs a command of the plug-in interface as the engine (sender 0); its answer.
int32_t EngineCommand(TkyCall& c, int32_t command, std::initializer_list<TkyBlockValue> params = {}) {
  // Fetched first, so a missing host raises before a block is built.
  TPluginHost& host = c.Host();
  // Without parameters no block is built and 0 is sent in its place.
  int32_t block = params.size() ? BuildBlock(host.Blocks(), params) : 0;
  return host.Send(0, command, block, 0, false, block != 0);
}

}  // namespace

void SendMessage(TkyCall& c) {
  // Send takes a number, so the message name is turned into one first.
  const int32_t message = c.Host().Names().Register(c.Text(0));
  // Missing or non-numeric number arguments are sent as 0, missing flags as false.
  c.SetInt(c.Host().Send(0, message, c.Int(1), c.Int(2), c.Bool(3), c.Bool(4)));
}

void GetParam(TkyCall& c) { c.Result = Blocks(c).GetStr(c.Int(0), c.Int(1)); }

void SetParam(TkyCall& c) { Blocks(c).SetStr(c.Int(0), c.Int(1), c.Text(2)); }

void AddParam(TkyCall& c) { Blocks(c).AddStr(c.Int(0), c.Text(1)); }

void GetParamCount(TkyCall& c) { c.SetInt(Blocks(c).GetCount(c.Int(0))); }

void SetParamCount(TkyCall& c) { Blocks(c).SetCount(c.Int(0), c.Int(1)); }

void CreateParams(TkyCall& c) {
  // Without arguments the block stays empty, but its number is still returned.
  const int32_t block = Blocks(c).CreateBlock();
  // Values are added in argument order. The block is not destroyed here; a script does that by
  // passing the number to DestroyParamsBlock.
  for (const std::string& value : c.Args) Blocks(c).AddStr(block, value);
  c.SetInt(block);
}

void CreateParamsBlock(TkyCall& c) { c.SetInt(Blocks(c).CreateBlock()); }

void DestroyParamsBlock(TkyCall& c) { Blocks(c).DestroyBlock(c.Int(0)); }

void ActiveInstallType(TkyCall& c) {
  TkyMainDatabase* db = c.MainDatabase();
  // Each pointer is tested before the next is read; with no active install type the result text is
  // left untouched.
  if (db && db->InstallTypes && db->InstallTypes->Active) c.Result = db->InstallTypes->Active->ID;
}

void IsActiveInstallTypeCustom(TkyCall& c) {
  TkyMainDatabase* db = c.MainDatabase();
  c.SetBool(db && db->InstallTypes && db->InstallTypes->Active && db->InstallTypes->Active->Custom);
}

// FindFeature finds visible features only: the feature's condition and its parents' hold.
// An empty ID stands for the first visible feature.
void FeatureEnabled(TkyCall& c) {
  TkyMainDatabase* db = c.MainDatabase();
  // A missing database or feature tree gives null and so the answer "0", just as an unknown ID
  // does.
  TkyFeature* feature = db && db->Features ? FindFeature(db->Features.get(), c.Text(0)) : nullptr;
  c.SetBool(feature && feature->Enabled);
}

void ComponentEnabled(TkyCall& c) {
  TkyMainDatabase* db = c.MainDatabase();
  // Tests only that the main database's component list holds the ID; no enabled flag is read,
  // unlike in FeatureEnabled.
  c.SetBool(db && db->Components && db->Components->FindByID(c.Text(0)));
}

void AbortInstall(TkyCall& c) { c.Host().Abort(); }

void SuspendInstall(TkyCall& c) { EngineCommand(c, CM_SUSPENDINSTALL); }

void ResumeInstall(TkyCall& c) { EngineCommand(c, CM_RESUMEINSTALL); }

// The text travels as the single value of a parameter block, and the command's answer is dropped.
void SetLanguage(TkyCall& c) { EngineCommand(c, CM_SETLANGUAGE, {c.Text(0)}); }

void SetInstallType(TkyCall& c) {
  // Works on the model directly, so it needs no plug-in host; without a main database it does
  // nothing.
  if (TkyMainDatabase* db = c.MainDatabase()) SetActiveInstallType(db, c.Text(0));
}

// An answer of 0 means success: 0 gives "1", while any other answer, such as 5, gives "0".
void SetPassword(TkyCall& c) { c.SetBool(EngineCommand(c, CM_SETPASSWORD, {c.Text(0)}) == 0); }

void LogOperation(TkyCall& c) {
  // An empty std::function tests as false, so nothing is called while no log is connected.
  if (const auto& write = c.Services.WriteLogEntry) write(c.Text(0), c.Text(1), c.Text(2));
}

void GetDstFileNameByID(TkyCall& c) {
  TkyMainDatabase* db = c.MainDatabase();
  // The result text is left as it was, here and when no package holds the file.
  if (!db || !db->Packages) return;
  // Packages are searched in order and the first match wins, so a file ID needs to be unique only
  // within its component.
  for (int i = 0; i < db->Packages->Count(); ++i) {
    TkyPackage* package = db->Packages->Item(i);
    TkyComponent* component = package->Components ? package->Components->FindComponent(c.Text(0)) : nullptr;
    // An entry that is not a TkyFile gives null, and the search goes on with the next package.
    auto* file = component && component->Files ? dynamic_cast<TkyFile*>(component->Files->FindByID(c.Text(1))) : nullptr;
    if (file) {
      // No separator is added between the two parts here.
      c.Result = ky::NormalPath(component->Dst) + file->Dst;
      return;
    }
  }
}

void CallDLL(TkyCall& c) {
  const auto& call = c.Services.CallDLL;
  // Calling an empty std::function would throw std::bad_function_call instead of this readable
  // message.
  if (!call) throw TztEvaluatorError("Calls of library functions (CallDLL) are not available.");
  // The arguments are handed on whole and unconverted, so checking their number and types is left
  // to the service.
  c.Result = call(c.Context, c.Args);
}

}  // namespace ky::builtins
