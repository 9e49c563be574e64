// The scripted test plug-in as a real DLL under Windows: loaded twice under two names,
// described, started and driven by the fake engine over the real entry points.
#include "sys/win.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "fake_engine.h"
#include "plugins/buildblock.h"
#include "plugins/sehguard_win.h"

namespace ky {
namespace {

constexpr DWORD kPluginException = 0xE04B5950;  // what the plug-in's <raise/> throws

// GetProcAddress returns a generic function pointer, and the step through void* avoids the warning
// some compilers give for a cast between unlike function types. An absent export gives null.
template <typename T>
T Export(HMODULE module, const char* name) {
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Keeps the trailing backslash so that a file name can be appended: "C:\t\a.exe" gives "C:\t\".
// Without a backslash, npos + 1 wraps to 0 and the result is empty.
std::string Folder(const std::string& path) { return path.substr(0, path.find_last_of('\\') + 1); }

// Text mode under Windows turns CR LF into LF, so the lines carry no trailing CR. A file that
// cannot be opened gives an empty list.
std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class PluginDll : public ::testing::Test {
protected:
  void SetUp() override {
    char self[MAX_PATH];
    // A null module asks for the path of the test executable itself; the plug-in DLLs are expected
    // beside it, whatever the current directory is.
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    dll = Folder(self) + "kyscripted.dll";
    ASSERT_NE(GetFileAttributesA(dll.c_str()), INVALID_FILE_ATTRIBUTES) << dll;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    // The process id keeps parallel runs apart. GetTempPathA ends its result with a backslash, so
    // none is added before the folder name.
    dir = std::string(temp) + "ky_plugin_dll_" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(dir.c_str(), nullptr);
    log = dir + "wizard.log";
    // The engine calls plug-ins through this hook. A structured exception is then reported to the
    // engine instead of unwinding through it, and its code is left in lastCode for the test to
    // compare.
    engine.guard = [this](const test::FakePlugin& p, int32_t m, const std::string& n, int32_t params,
                          int32_t result, int32_t& answer) {
      return CallEventProcGuarded(p.proc, m, n.c_str(), params, result, answer, &lastCode);
    };
  }
  void TearDown() override {
    // The order matters: Windows does not delete a DLL that is still loaded, and RemoveDirectoryA
    // takes only an empty folder. So the modules go first, then the copies and the log, and the
    // folder last.
    for (HMODULE m : modules) FreeLibrary(m);
    for (const std::string& f : files) DeleteFileA(f.c_str());
    DeleteFileA(log.c_str());
    RemoveDirectoryA(dir.c_str());
  }

  // Copies the DLL under a new name and loads it; returns what it says about itself.
  TPluginInfo LoadCopy(const std::string& name, HMODULE& module) {
    // Loading one path twice returns the same module with a higher reference count, hence a single
    // set of globals. A copy under another name is a module of its own, which lets two plug-ins
    // run side by side.
    std::string path = dir + name + ".dll";
    EXPECT_TRUE(CopyFileA(dll.c_str(), path.c_str(), FALSE));
    files.push_back(path);
    module = LoadLibraryA(path.c_str());
    EXPECT_NE(module, nullptr) << path;
    modules.push_back(module);
    auto getInfo = Export<TGetPluginInfoProc>(module, KY_GETPLUGININFO_EXPORT);
    EXPECT_NE(getInfo, nullptr);
    TPluginInfo info;
    // Zeroed first, so that a field the plug-in does not fill reads as 0 or null and not as
    // leftover stack data.
    std::memset(&info, 0, sizeof info);
    info.InterfaceVersion = KY_INTERFACE_VERSION;
    if (getInfo) getInfo(&info);
    return info;
  }

  // The plug-in is added before it is started because the startup information is made for the id
  // AddPlugin hands out. Ids follow the order of adding, 1 and then 2.
  int32_t Start(HMODULE module, const TPluginInfo& info, const std::string& config) {
    int32_t id = engine.AddPlugin(info.Name, config, info.EventProc);
    auto setStartup = Export<TSetStartupInfoProc>(module, KY_SETSTARTUPINFO_EXPORT);
    EXPECT_NE(setStartup, nullptr);
    TStartupInfo si = StartupInfoFor(id);
    setStartup(&si);
    return id;
  }

  // Plug-ins configured through this helper share one log path, so their lines land in a single
  // file in the order they are written.
  std::string Config(const std::string& rules) {
    return "<customconfig>\r\n\t<log file=\"" + log + "\"/>\r\n" + rules + "</customconfig>\r\n";
  }

  std::string dll, dir, log;
  std::vector<HMODULE> modules;
  std::vector<std::string> files;
  uint32_t lastCode = 0;
  test::FakeEngine engine;
};

TEST_F(PluginDll, ExportsItsEntryPointsByTheirPlainNames) {
  HMODULE m = LoadLibraryA(dll.c_str());
  ASSERT_NE(m, nullptr);
  EXPECT_NE(GetProcAddress(m, KY_GETPLUGININFO_EXPORT), nullptr);
  EXPECT_NE(GetProcAddress(m, KY_SETSTARTUPINFO_EXPORT), nullptr);
  // A 32-bit __stdcall function is by default exported with @ and the size of its arguments, here
  // 4 bytes for one pointer. The engine looks up the plain names, so the decorated ones must not
  // be what the DLL offers.
  for (const char* decorated : {"GetPluginInfo@4", "_GetPluginInfo@4", "SetStartupInfo@4", "_SetStartupInfo@4"})
    EXPECT_EQ(GetProcAddress(m, decorated), nullptr) << decorated;
  FreeLibrary(m);
}

TEST_F(PluginDll, MinimalCPluginFromTheGuide) {
  HMODULE m = LoadLibraryA((Folder(dll) + "kyminimal.dll").c_str());
  ASSERT_NE(m, nullptr);
  modules.push_back(m);
  auto getInfo = Export<TGetPluginInfoProc>(m, KY_GETPLUGININFO_EXPORT);
  auto setStartup = Export<TSetStartupInfoProc>(m, KY_SETSTARTUPINFO_EXPORT);
  ASSERT_NE(getInfo, nullptr);
  ASSERT_NE(setStartup, nullptr);
  TPluginInfo info;
  std::memset(&info, 0, sizeof info);
  getInfo(&info);
  EXPECT_STREQ(info.Name, "minimal");
  EXPECT_EQ(info.RequiredEngineVersion, KY_ENGINE_VERSION);
  int32_t id = engine.AddPlugin(info.Name, "", info.EventProc);
  TStartupInfo si = StartupInfoFor(id);
  setStartup(&si);
  engine.variables["InstallPath"] = "C:\\Demo";
  // Counted before BuildBlock runs in the next statement, so an equal count afterwards means the
  // params block of the event has been freed too.
  size_t blocks = engine.Blocks().BlockCount();
  EXPECT_EQ(engine.Event(EV_SHOWDIALOGS, BuildBlock(engine.Blocks(), {false}), 0, false, true), 0);
  EXPECT_EQ(engine.commands, (std::vector<std::string>{"CM_GETVARIABLE(1)"}));
  EXPECT_EQ(engine.Blocks().BlockCount(), blocks) << "the plug-in's blocks are all gone";
}

TEST_F(PluginDll, TwoCopiesPlayTogetherAndLogEveryMessage) {
  HMODULE ma, mb, mc;
  TPluginInfo a = LoadCopy("scripted_a", ma);
  TPluginInfo b = LoadCopy("scripted_b", mb);
  // This side file must exist before the copy with the same base name is asked to describe itself.
  // The stream is a temporary, so the text is flushed and closed when the statement ends.
  std::ofstream(dir + "scripted_new.pluginfo") << "engine=0x00040001\r\n";
  files.push_back(dir + "scripted_new.pluginfo");
  // This copy is only described and not added to the engine, so the events below go to a and b
  // alone.
  TPluginInfo c = LoadCopy("scripted_new", mc);
  EXPECT_NE(ma, mb);
  EXPECT_STREQ(a.Name, "scripted_a");
  EXPECT_STREQ(b.Name, "scripted_b");
  EXPECT_EQ(a.RequiredEngineVersion, 0x00040000);
  EXPECT_EQ(c.RequiredEngineVersion, 0x00040001);
  EXPECT_EQ(a.InterfaceVersion, KY_INTERFACE_VERSION);
  TEventProc procA = a.EventProc, procB = b.EventProc;  // packed fields: read them by value
  ASSERT_NE(procA, nullptr);
  EXPECT_NE(procA, procB);

  // The first rule needs a false first parameter; it sets InstallPath, reads it back and
  // broadcasts the value just read as {last}. In the second, times="1" limits the exception to one
  // EV_START, so the next one reaches b.
  int32_t ida = Start(ma, a, Config(
      "<on event=\"EV_SHOWDIALOGS\" p0=\"0\">"
      "<setvar name=\"InstallPath\" value=\"C:\\Demo\"/><getvar name=\"InstallPath\"/>"
      "<send message=\"MY_NOTE\" broadcast=\"1\"><str value=\"{last}\"/></send></on>"
      "<on event=\"EV_START\" times=\"1\"><raise/></on>"));
  int32_t idb = Start(mb, b, Config("<on event=\"EV_LOAD\" answer=\"0\"/><on event=\"*\" answer=\"0\"/>"));
  EXPECT_EQ(engine.SendToPlugin(ida, EV_LOAD, 0, 0, false), 0);
  EXPECT_EQ(engine.SendToPlugin(idb, EV_LOAD, 0, 0, false), 0);

  EXPECT_EQ(engine.Event(EV_SHOWDIALOGS, BuildBlock(engine.Blocks(), {false}), 0, false, true), 0);
  EXPECT_EQ(engine.variables["InstallPath"], "C:\\Demo");

  // The structured exception out of a's EventProc is contained; b misses that EV_START only.
  EXPECT_EQ(engine.Event(EV_START, 0, 0, true), 1);
  EXPECT_EQ(engine.raised, 1);
  EXPECT_EQ(lastCode, kPluginException);
  EXPECT_EQ(engine.Event(EV_START, 0, 0, true), 0);

  std::vector<std::string> lines = ReadLines(log);
  // A line is written when its handler ends, so b's MY_NOTE line stands before the EV_SHOWDIALOGS
  // line of a, which sent it. The log doubles backslashes and the C++ literal doubles them again.
  const std::vector<std::string> expected = {
      "plugin=scripted_a id=1 msg=1 name=EV_LOAD params=[] answer=0 sent=[]",
      "plugin=scripted_b id=2 msg=1 name=EV_LOAD params=[] answer=0 sent=[]",
      "plugin=scripted_b id=2 msg=" + std::to_string(engine.Names().NumberOf("MY_NOTE")) +
          " name=MY_NOTE params=[s:\"C:\\\\Demo\"] result=[] answer=0 sent=[]",
      "plugin=scripted_a id=1 msg=5 name=EV_SHOWDIALOGS params=[b:0] answer=0 sent=["
      "CM_SETVARIABLE(s:\"InstallPath\", s:\"C:\\\\Demo\")=0; "
      "CM_GETVARIABLE(s:\"InstallPath\")=0[s:\"C:\\\\Demo\"]; MY_NOTE(s:\"C:\\\\Demo\")=0[]]",
      "plugin=scripted_b id=2 msg=5 name=EV_SHOWDIALOGS params=[b:0] answer=0 sent=[]",
      "plugin=scripted_a id=1 msg=3 name=EV_START params=[] answer=raise sent=[]",
      "plugin=scripted_a id=1 msg=3 name=EV_START params=[] answer=0 sent=[]",
      "plugin=scripted_b id=2 msg=3 name=EV_START params=[] answer=0 sent=[]",
  };
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(engine.entryFailures, 0);
}

}  // namespace
}  // namespace ky
