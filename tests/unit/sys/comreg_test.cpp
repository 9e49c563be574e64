// Self-registration in process: the PE test, test servers (a library, a library without its
// unregistration entry, a program), type library files and resources, and the failures that
// must give false.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scratch.h"
#include "sys/comreg.h"
#include "sys/fileinfo.h"
#include "sys/fileutils.h"
#include "sys/paths.h"
#include "sys/registry.h"
#include "sys/win.h"
#include "typelib_maker.h"

namespace ky {
namespace {

// {6B790001-5D2A-4C3E-9F10-0A1B2C3D4E01} and a second one.
const GUID kLibGuid = {0x6b790001, 0x5d2a, 0x4c3e, {0x9f, 0x10, 0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x01}};
// A separate identity for libraries embedded as resources, so their keys cannot be mistaken for
// those of the library files.
const GUID kResGuid = {0x6b790002, 0x5d2a, 0x4c3e, {0x9f, 0x10, 0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x02}};

// The test servers write here, under their own file name, when they are registered, and remove the
// value when they are unregistered.
const char kMarks[] = "HKLM\\Software\\KyComTest";

// The test binaries are expected in the same folder as the running test program.
std::string BinFile(const std::string& name) { return ExtractFilePath(ProgramPath()) + name; }

class ComRegTest : public ::testing::Test {
protected:
  // Runs after a failed test too, so marks, type library keys or environment values left by one
  // test cannot make the next one pass or fail.
  void TearDown() override {
    SetEnvironmentVariableA("KY_COMSRV_RESULT", nullptr);
    SetEnvironmentVariableA("KY_COMSRV_FAULT", nullptr);
    SetEnvironmentVariableA("KY_COMSRV_EXIT", nullptr);
    DeleteKey(kMarks, true);
    DeleteKey("HKCR\\" + test::TypeLibKey(kLibGuid), true);
    DeleteKey("HKCR\\" + test::TypeLibKey(kResGuid), true);
  }
  // A copy of a test binary in the scratch folder.
  std::string Copy(const std::string& binary, const std::string& name) {
    const std::string target = dir / name;
    // EXPECT and not ASSERT, because a fatal assertion can be used only in functions that return
    // nothing.
    EXPECT_TRUE(CopyFileA(BinFile(binary).c_str(), target.c_str(), FALSE)) << binary;
    return target;
  }
  // The value the test server wrote for the file `name`, or "(none)".
  static std::string Mark(const std::string& name) { return ReadParam(kMarks, name, "(none)"); }
  // Looks for the key of version 1.0, so a GUID key left without that version does not count as
  // registered.
  static bool LibRegistered(const GUID& guid) { return KeyExists("HKCR\\" + test::TypeLibKey(guid) + "\\1.0"); }
  // Reads a default value. The argument sub starts with its own backslash: "\\0\\win32" gives the
  // path for language 0 on 32-bit Windows.
  static std::string LibValue(const GUID& guid, const std::string& sub) {
    return ReadParam("HKCR\\" + test::TypeLibKey(guid) + "\\1.0" + sub, "", "(none)");
  }

  test::ScratchFolder dir;
};

// Two results are kept apart: the return value tells whether the file could be read, and the
// second argument whether it is an image. A text file gives true and false.
TEST_F(ComRegTest, IsPEImage) {
  // Builds a header of the given size, at least 64 bytes, with "MZ" at the front and the position
  // of the new header in bytes 60 to 63, lowest byte first. A position of 200 is stored as C8 00
  // 00 00.
  auto mz = [](std::uint32_t newHeader, size_t size) {
    std::string data(size, '\0');
    data[0] = 'M';
    data[1] = 'Z';
    for (int i = 0; i < 4; ++i) data[60 + i] = static_cast<char>(newHeader >> (8 * i));
    return data;
  };
  // The signature contains zero bytes, so its length of 4 is passed along; otherwise the string
  // would end after "PE".
  std::string pe = mz(64, 64) + std::string("PE\0\0", 4) + std::string(16, '\0');
  std::string peWrongSignature = mz(64, 64) + std::string("PE\0\1", 4);
  // At 63 bytes the last byte of the header position is missing, so the file is too short to say
  // where its new header is.
  std::string shortFile = mz(64, 64).substr(0, 63);
  struct Case {
    const char* name;
    std::string content;
    bool isImage;
  };
  // The positions probe the limits: 0 points back at "MZ", 200 lies past the end of an 80-byte
  // file, and 80 is exactly its end with no signature left to read.
  const std::vector<Case> cases = {
      {"text.exe", "hello", false},       {"short.dll", shortFile, false},
      {"zero.dll", mz(0, 80), false},     {"beyond.dll", mz(200, 80), false},
      {"atend.dll", mz(80, 80), false},   {"wrongsig.dll", peWrongSignature, false},
      {"pe.dll", pe, true},               {"upper.DLL", pe, true},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected value, so a function that leaves it alone fails the
    // row.
    bool isImage = !c.isImage;
    EXPECT_TRUE(IsPEImage(dir.Write(c.name, c.content), isImage)) << c.name;
    EXPECT_EQ(isImage, c.isImage) << c.name;
  }
  bool isImage = true;
  EXPECT_TRUE(IsPEImage(BinFile("kycomsrv.dll"), isImage));
  EXPECT_TRUE(isImage);

  EXPECT_FALSE(IsPEImage(dir / "missing.dll", isImage));
  EXPECT_FALSE(isImage);
  // A file someone holds open for writing is not opened.
  const std::string busy = dir.Write("busy.dll", pe);
  // This handle shares both reading and writing, so it does not itself keep others out. The
  // refusal comes from IsPEImage, whose own way of opening does not put up with a writer.
  HANDLE writer = CreateFileA(busy.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  // Set to true first, to show that a file which cannot be opened also clears the result.
  isImage = true;
  EXPECT_FALSE(IsPEImage(busy, isImage));
  EXPECT_FALSE(isImage);
  CloseHandle(writer);
}

TEST_F(ComRegTest, LibraryServerRoundTrip) {
  const std::string server = Copy("kycomsrv.dll", "server.dll");
  EXPECT_TRUE(RegisterServerFile(server));
  // The value name is the file name and the data is the full path, so the copy in the scratch
  // folder was the one that ran.
  EXPECT_EQ(Mark("server.dll"), server);
  EXPECT_TRUE(UnregisterServerFile(server));
  EXPECT_EQ(Mark("server.dll"), "(none)");
}

// Steers the server through its environment and checks that its answer is passed on. Like other
// COM results, a negative number means failure, so S_FALSE still counts as success.
TEST_F(ComRegTest, ServerAnswersDecide) {
  const std::string server = Copy("kycomsrv.dll", "server.dll");
  struct Case {
    const char* variable;
    const char* value;
    bool result;
  };
  const Case cases[] = {
      {"KY_COMSRV_RESULT", "0x80004005", false},  // E_FAIL
      {"KY_COMSRV_RESULT", "1", true},            // S_FALSE is not negative
      {"KY_COMSRV_FAULT", "1", false},            // a fault inside the server
  };
  for (const Case& c : cases) {
    SetEnvironmentVariableA(c.variable, c.value);
    EXPECT_EQ(RegisterServerFile(server), c.result) << c.variable << "=" << c.value;
    // Each setting has to affect both directions. After a failed registration nothing needs
    // undoing, so the second call tests the answer alone.
    EXPECT_EQ(UnregisterServerFile(server), c.result) << c.variable << "=" << c.value;
    // Cleared at the end of each row, or the fault row would run with an earlier result still set.
    SetEnvironmentVariableA(c.variable, nullptr);
  }
}

// Without the entry the server has no way to remove its mark, so the call reports false and the
// value stays until TearDown deletes the key.
TEST_F(ComRegTest, LibraryWithoutUnregistrationEntryFailsToUnregister) {
  const std::string server = Copy("kycomsrv_nounreg.dll", "halfserver.dll");
  EXPECT_TRUE(RegisterServerFile(server));
  EXPECT_FALSE(UnregisterServerFile(server));
  EXPECT_EQ(Mark("halfserver.dll"), server);
}

TEST_F(ComRegTest, TypeLibraryFileRegistersByItself) {
  const std::string tlb = dir / "kytest.tlb";
  ASSERT_TRUE(test::MakeTypeLibrary(tlb, kLibGuid, "C:\\Help Files\\kytest.hlp"));
  // A type library is readable but not an image, which is the pair of answers for a file that
  // cannot be loaded as a server.
  bool isImage = true;
  EXPECT_TRUE(IsPEImage(tlb, isImage));
  EXPECT_FALSE(isImage);

  EXPECT_TRUE(RegisterServerFile(tlb));
  EXPECT_EQ(LibValue(kLibGuid, "\\0\\win32"), tlb);
  // Only the folder of the help file is registered, with its closing backslash; the file name is
  // cut off.
  EXPECT_EQ(LibValue(kLibGuid, "\\HELPDIR"), "C:\\Help Files\\");
  EXPECT_TRUE(UnregisterServerFile(tlb));
  EXPECT_FALSE(LibRegistered(kLibGuid));
  // UnregisterServerFile has already removed the entry, so a second attempt finds nothing and
  // gives false.
  EXPECT_FALSE(UnregisterTypeLibrary(tlb));  // nothing left to unregister
}

TEST_F(ComRegTest, TypeLibraryIsRegisteredWithItsFullPath) {
  ASSERT_TRUE(test::MakeTypeLibrary(dir / "nohelp.tlb", kLibGuid, ""));
  char current[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, current);
  // The current folder belongs to the whole process. It is changed just long enough for the bare
  // file name below to be found.
  ASSERT_TRUE(SetCurrentDirectoryA(dir.path().c_str()));
  // Kept in a variable and checked after the folder is restored: an ASSERT here would leave the
  // test with the process still in the scratch folder.
  const bool registered = RegisterTypeLibrary("nohelp.tlb");
  SetCurrentDirectoryA(current);
  ASSERT_TRUE(registered);
  EXPECT_EQ(LibValue(kLibGuid, "\\0\\win32"), dir / "nohelp.tlb");
  // An empty string and not "(none)": the value is there but has no text.
  EXPECT_EQ(LibValue(kLibGuid, "\\HELPDIR"), "");  // no help file: an empty help folder
  EXPECT_TRUE(UnregisterTypeLibrary(dir / "nohelp.tlb"));
  EXPECT_FALSE(LibRegistered(kLibGuid));
}

TEST_F(ComRegTest, LibraryWithoutServerEntryRegistersItsTypeLibraryResource) {
  const std::string plain = Copy("kycalldll.dll", "plain.dll");
  // The library loads, but neither part finds anything to do, and that counts as failure. The same
  // file gives true below, once it carries a type library.
  EXPECT_FALSE(RegisterServerFile(plain));  // no server entry, no type library
  EXPECT_FALSE(UnregisterServerFile(plain));

  const std::string tlb = dir / "res.tlb";
  ASSERT_TRUE(test::MakeTypeLibrary(tlb, kResGuid, ""));
  // Changes the copy on disk, so it has to happen while the library is not loaded.
  ASSERT_TRUE(test::EmbedTypeLibrary(plain, tlb));
  EXPECT_TRUE(RegisterServerFile(plain));
  // The registered path is that of the library carrying the resource, not that of res.tlb.
  EXPECT_EQ(LibValue(kResGuid, "\\0\\win32"), plain);
  EXPECT_TRUE(UnregisterServerFile(plain));
  EXPECT_FALSE(LibRegistered(kResGuid));
}

// The server part runs first and the type library follows only if it succeeded, so a failing
// server does not leave a half-finished registration behind.
TEST_F(ComRegTest, FailingServerPartSkipsTheTypeLibrary) {
  const std::string server = Copy("kycomsrv.dll", "typed.dll");
  const std::string tlb = dir / "res.tlb";
  ASSERT_TRUE(test::MakeTypeLibrary(tlb, kResGuid, ""));
  ASSERT_TRUE(test::EmbedTypeLibrary(server, tlb));

  SetEnvironmentVariableA("KY_COMSRV_RESULT", "0x80004005");
  EXPECT_FALSE(RegisterServerFile(server));
  EXPECT_FALSE(LibRegistered(kResGuid));
  SetEnvironmentVariableA("KY_COMSRV_RESULT", nullptr);

  EXPECT_TRUE(RegisterServerFile(server));
  EXPECT_EQ(Mark("typed.dll"), server);
  EXPECT_TRUE(LibRegistered(kResGuid));
  EXPECT_TRUE(UnregisterServerFile(server));
  EXPECT_EQ(Mark("typed.dll"), "(none)");
  EXPECT_FALSE(LibRegistered(kResGuid));
}

TEST_F(ComRegTest, ProgramServerRunsInItsOwnFolder) {
  // The extension is in capitals, so telling programs from libraries must not depend on case.
  const std::string program = Copy("kycomexe.exe", "Server.EXE");
  EXPECT_TRUE(RegisterServerFile(program));
  // The program leaves the folder it was started in, not its own path, as its mark. This must be
  // the scratch folder, here without the closing backslash.
  EXPECT_EQ(Mark("Server.EXE"), RemoveBackslash(dir.path()));
  EXPECT_TRUE(UnregisterServerFile(program));
  EXPECT_EQ(Mark("Server.EXE"), "(none)");
}

TEST_F(ComRegTest, ProgramServerExitCodeDecides) {
  const std::string program = Copy("kycomexe.exe", "server.exe");
  const std::string tlb = dir / "res.tlb";
  ASSERT_TRUE(test::MakeTypeLibrary(tlb, kResGuid, ""));
  ASSERT_TRUE(test::EmbedTypeLibrary(program, tlb));

  // Any exit code other than 0 stands for a failed server, so 3 has to stop the type library part
  // as well.
  SetEnvironmentVariableA("KY_COMSRV_EXIT", "3");
  EXPECT_FALSE(RegisterServerFile(program));
  EXPECT_FALSE(LibRegistered(kResGuid));
  SetEnvironmentVariableA("KY_COMSRV_EXIT", nullptr);

  EXPECT_TRUE(RegisterServerFile(program));
  EXPECT_TRUE(LibRegistered(kResGuid));
  EXPECT_TRUE(UnregisterServerFile(program));
  EXPECT_FALSE(LibRegistered(kResGuid));
}

TEST_F(ComRegTest, ProgramServerGoesThroughTheRunner) {
  const std::string program = Copy("kycomexe.exe", "server.exe");
  std::vector<std::string> runs;
  // The runner reads this variable at each call, so changing it later changes the next answer: -1
  // fails the registration and 0 lets the unregistration pass.
  std::int32_t answer = -1;
  const TServerProgramRunner runner = [&](const std::string& file, const std::string& arguments, int show,
                                         const std::string& folder) {
    runs.push_back(file + "|" + arguments + "|" + std::to_string(show) + "|" + folder);
    return answer;
  };
  EXPECT_FALSE(RegisterServerFile(program, runner));
  answer = 0;
  EXPECT_TRUE(UnregisterServerFile(program, runner));
  // Window state 0 is SW_HIDE, and the folder is handed over with its closing backslash.
  EXPECT_EQ(runs, (std::vector<std::string>{program + "|/REGSERVER|0|" + dir.path(),
                                            program + "|/UNREGSERVER|0|" + dir.path()}));
  // The runner took the place of the real start, so the program did not run and left no mark.
  EXPECT_EQ(Mark("server.exe"), "(none)");
}

TEST_F(ComRegTest, NothingToRegisterGivesFalse) {
  // The last file passes for an image but cannot be loaded: 2 + 58 bytes lead up to position 60,
  // where 0x40 is stored, and the signature follows at 64. It shows that a failed load gives false
  // as well.
  const std::vector<std::string> files = {
      dir / "missing.dll",
      dir / "missing.exe",
      dir.Write("notes.exe", "not a program"),
      dir.Write("notes.dll", "not a library"),
      dir.Write("broken.dll", std::string("MZ") + std::string(58, '\0') + std::string("\x40\0\0\0PE\0\0", 8) +
                                  std::string(64, '\0')),
  };
  for (const std::string& file : files) {
    EXPECT_FALSE(RegisterServerFile(file)) << file;
    EXPECT_FALSE(UnregisterServerFile(file)) << file;
    EXPECT_FALSE(RegisterTypeLibrary(file)) << file;
    EXPECT_FALSE(UnregisterTypeLibrary(file)) << file;
  }
}

TEST_F(ComRegTest, HelperRunsDecideTheSixtyFourBitRegistration) {
  std::vector<std::string> runs;
  std::int32_t serverExit = 0, libraryExit = 0;
  const TServerProgramRunner runner = [&](const std::string& file, const std::string& arguments, int show,
                                         const std::string& folder) {
    runs.push_back(file + "|" + arguments + "|" + std::to_string(show) + "|" + folder);
    // Tells the two runs apart by the word "server", which is in both server options but not in
    // the type library ones. The paths used in this test must therefore not contain that word.
    return arguments.find("server") != std::string::npos ? serverExit : libraryExit;
  };
  struct Case {
    std::int32_t server, library;
    bool result;
  };
  // One exit code of 0 is enough for true. The last row shows that a positive code such as 5 is a
  // failure too, unlike a COM result.
  const Case cases[] = {{0, 0, true}, {0, -2147467259, true}, {-2147467259, 0, true}, {-1, 5, false}};
  for (const Case& c : cases) {
    serverExit = c.server;
    libraryExit = c.library;
    runs.clear();
    EXPECT_EQ(RegisterServerFile64("C:\\work\\comregc.exe", "C:\\app\\srv.dll", runner), c.result);
    // Both runs are made in every row, even after the server run has succeeded. The file is quoted
    // because paths may contain spaces, and the folder is left empty.
    EXPECT_EQ(runs, (std::vector<std::string>{"C:\\work\\comregc.exe|\"C:\\app\\srv.dll\" --register-server|0|",
                                              "C:\\work\\comregc.exe|\"C:\\app\\srv.dll\" --register-typelib|0|"}));
    runs.clear();
    EXPECT_EQ(UnregisterServerFile64("C:\\work\\comregc.exe", "C:\\app\\srv.dll", runner), c.result);
    EXPECT_EQ(runs, (std::vector<std::string>{"C:\\work\\comregc.exe|\"C:\\app\\srv.dll\" --unregister-server|0|",
                                              "C:\\work\\comregc.exe|\"C:\\app\\srv.dll\" --unregister-typelib|0|"}));
  }
}

TEST(ServerProgram, DefaultRunnerReportsExitCodesAndMissingPrograms) {
  // A program that cannot be started gives -1, while one that runs gives its own exit code, such
  // as the 7 below.
  EXPECT_EQ(RunServerProgram("C:\\no\\such\\program.exe", "/REGSERVER", SW_HIDE, ""), -1);
  SetEnvironmentVariableA("KY_COMSRV_EXIT", "7");
  EXPECT_EQ(RunServerProgram(BinFile("kycomexe.exe"), "/REGSERVER", SW_HIDE, ""), 7);
  SetEnvironmentVariableA("KY_COMSRV_EXIT", nullptr);
  // The program answers 99 when it gets no argument, so an empty string must not be passed on as
  // an argument of its own. The variable was cleared before, so the number is not left over from
  // it.
  EXPECT_EQ(RunServerProgram(BinFile("kycomexe.exe"), "", SW_HIDE, ""), 99);  // no argument at all
  // This test does not use the fixture, so there is no TearDown to remove what the program may
  // have written.
  DeleteKey(kMarks, true);
}

}  // namespace
}  // namespace ky
