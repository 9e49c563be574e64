// The engine context's server registration against the real system of the unit prefix: a
// registered server replaced by the installation is unregistered first, and a rollback
// registers the restored old file again (in process); in the 64-bit mode both go through the
// working folder's "comregc.exe".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/engine.h"
#include "install/changes.h"
#include "model/database.h"
#include "sys/comreg.h"
#include "sys/filecopy.h"
#include "sys/fileutils.h"
#include "sys/inicache.h"
#include "sys/registry.h"
#include "sys/scratch.h"
#include "sys/win.h"

namespace ky {
namespace {

constexpr char kMarks[] = "HKLM\\Software\\KyEngineComTest";  // kycomsrv_engine.dll's own key

std::string BinFile(const std::string& name) { return ExtractFilePath(ProgramPath()) + name; }

class EngineServers : public ::testing::Test {
protected:
  EngineServers() {
    DeleteKey(kMarks, true);
    db->TempBackupPath = scratch / "bak\\";
    CreateFolder(db->TempBackupPath);
    engine.workFolder = scratch.path();
    engine.AttachInstallRecords(db.get());
    server = scratch / "App\\server.dll";
    CreateFolder(ExtractFilePath(server));
  }
  ~EngineServers() override {
    if (FileExists(server)) UnregisterServerFile(server);
    engine.AttachInstallRecords(nullptr);
    DeleteKey(kMarks, true);
  }
  bool Registered() { return ParamExists(kMarks, "server.dll"); }

  test::ScratchFolder scratch;
  TEngine engine;
  std::unique_ptr<TkyMainDatabase> db = TkyMainDatabase::Create();
  std::string server;
};

TEST_F(EngineServers, AReplacedServerIsUnregisteredAndTheRestoredOneRegisteredByTheRollback) {
  ASSERT_TRUE(CopyFile(BinFile("kycomsrv_engine.dll"), server));
  ASSERT_TRUE(RegisterServerFile(server));
  ASSERT_TRUE(Registered());

  // The installation replaces it: the old file is unregistered before it goes.
  TInstallChanges changes(engine.Actions());
  TInstallFile* record = changes.InstallFile(BinFile("kycomsrv_engine.dll"), server, TkyFlags{TkyFlag::reg_server}, "Core");
  ASSERT_NE(record, nullptr);
  ASSERT_FALSE(record->InUse);
  EXPECT_FALSE(Registered()) << "the old server was not unregistered";
  ASSERT_TRUE(changes.RegisterServer(*record));
  EXPECT_TRUE(Registered());

  // The run fails: the new file is unregistered and deleted, the old one restored and
  // registered again.
  engine.Actions().Rollback();
  EXPECT_TRUE(FileExists(server));
  EXPECT_TRUE(Registered()) << "the restored server was not registered again";
  EXPECT_EQ(ReadParam(kMarks, "server.dll", ""), server);
}

TEST_F(EngineServers, TheSixtyFourBitModeRegistersThroughTheHelperOfTheWorkingFolder) {
  std::vector<std::string> runs;
  engine.serverPrograms = [&](const std::string& file, const std::string& arguments, int, const std::string&) {
    runs.push_back(file + " " + arguments);
    return 0;
  };
  engine.mode64 = true;
  ASSERT_TRUE(engine.System().RegisterServer("C:\\App\\x64.dll"));
  ASSERT_TRUE(engine.System().UnregisterServer("C:\\App\\x64.dll"));
  const std::string helper = scratch / "comregc.exe";
  EXPECT_EQ(runs, (std::vector<std::string>{helper + " \"C:\\App\\x64.dll\" --register-server",
                                            helper + " \"C:\\App\\x64.dll\" --register-typelib",
                                            helper + " \"C:\\App\\x64.dll\" --unregister-server",
                                            helper + " \"C:\\App\\x64.dll\" --unregister-typelib"}));
}

TEST(InstallSystemSeams, AnUnconnectedServerRegistrationRaises) {
  TIniCache cache;
  std::unique_ptr<TInstallSystem> system = CreateWindowsInstallSystem(cache, {});
  EXPECT_THROW(system->RegisterServer("C:\\App\\a.dll"), std::logic_error);
  EXPECT_THROW(system->UnregisterServer("C:\\App\\a.dll"), std::logic_error);
}

}  // namespace
}  // namespace ky
