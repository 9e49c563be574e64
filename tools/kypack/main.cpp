// kypack: builds setup executables and packages from a project folder, and lists and
// extracts built ones.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "kypack/builder.h"
#include "kypack/inspect.h"
#include "sys/errors.h"

namespace {

// Goes to standard output when help is asked for and to standard error after a usage problem. The
// text is kept by hand, so a change to the option loop in main or to DefaultRuntime has to be
// repeated here.
const char kUsage[] =
    "usage:\n"
    "  kypack build PROJECT_DIR -o OUT_DIR [--runtime SETUP_EXE] [--password TEXT] [--scramble]\n"
    "               [--cab-size BYTES] [--stored] [--var NAME=VALUE ...] [--jobs N]\n"
    "  kypack list FILE\n"
    "  kypack extract FILE -o DIR [--password TEXT]\n"
    "  kypack --help\n"
    "\n"
    "build     writes OUT_DIR/setup.exe (the runtime with the main package appended) and one\n"
    "          .kyp file per further package of PROJECT_DIR/project.xml (see docs/packaging.md)\n"
    "  -o OUT_DIR          output folder (created when missing)\n"
    "  --runtime FILE      the setup runtime (default: setup.exe of the Windows build beside\n"
    "                      this program's build, ../../win32/bin/setup.exe)\n"
    "  --password TEXT     protect the installable files; the setup asks for the password\n"
    "  --scramble          store the cabinets scrambled\n"
    "  --cab-size BYTES    split every package's cabinet into a set of cabinets of at most\n"
    "                      BYTES bytes each (further files beside the package)\n"
    "  --stored            store files uncompressed (default: MSZIP)\n"
    "  --var NAME=VALUE    add a variable to the \"variables\" document after the trailer of\n"
    "                      setup.exe (repeatable)\n"
    "  --jobs N            compress on N threads (default: one per core); the output is the\n"
    "                      same for any N\n"
    "          on a terminal (standard error), a longer build shows its progress\n"
    "list      prints the trailer, the cabinet entries and the trailing variables of a setup\n"
    "          executable or a .kyp package\n"
    "extract   extracts every entry of a setup executable or .kyp package below DIR, as the\n"
    "          runtime reads it\n";

// Ends the process with status 2, while a failure caught in main gives 1, so a script can tell a
// bad command line from a failed run. Since it does not return, callers use what they have just
// checked without an else branch.
[[noreturn]] void Usage(const std::string& problem) {
  std::cerr << "kypack: " << problem << "\n\n" << kUsage;
  std::exit(2);
}

// Finds the runtime relative to this program's own location, not to the current folder. The three
// parent_path calls remove the file name, "bin" and the build's folder in turn. When
// /proc/self/exe cannot be resolved, argv0 made absolute stands in for it.
std::string DefaultRuntime(const char* argv0) {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec) self = std::filesystem::absolute(argv0, ec);
  // build/native/bin/kypack -> build/win32/bin/setup.exe
  return (self.parent_path().parent_path().parent_path() / "win32" / "bin" / "setup.exe").string();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) Usage("no command given");
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::cout << kUsage;
    return 0;
  }
  // The first argument is taken as the command without a check; an unknown one is reported only
  // after the options are read. An option that belongs to build, given with another command,
  // therefore fails first as an unknown option.
  const std::string command = args[0];
  std::vector<std::string> positional;
  ky::kypack::TBuildOptions build;
  std::string out, password;
  bool havePassword = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as the option's value and moves i on, so the loop does not see it
    // again. The reference a still names the option itself. A value may begin with a dash: "-o
    // --stored" sets the folder to "--stored".
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) Usage(a + " needs a value");
      return args[++i];
    };
    if (a == "-o" || a == "--output") {
      out = value();
    } else if (a == "--password") {
      password = value();
      // Tells an empty --password from none at all: build refuses the empty text, while extract
      // treats both as no password.
      havePassword = true;
    } else if (a == "--runtime" && command == "build") {
      build.Runtime = value();
    } else if (a == "--scramble" && command == "build") {
      build.Scramble = true;
    } else if (a == "--stored" && command == "build") {
      build.Compression = ky::kypack::TCompression::None;
    } else if (a == "--cab-size" && command == "build") {
      std::string v = value();
      char* end = nullptr;
      unsigned long long n = std::strtoull(v.c_str(), &end, 10);
      // *end is not zero when text follows the digits, so "10MB" is refused instead of being read
      // as 10.
      if (v.empty() || *end || n == 0) Usage("--cab-size needs a positive number of bytes, not \"" + v + "\"");
      build.CabSize = n;
    } else if (a == "--jobs" && command == "build") {
      std::string v = value();
      char* end = nullptr;
      unsigned long n = std::strtoul(v.c_str(), &end, 10);
      // The upper limit also keeps the cast to unsigned below from losing bits, and it catches
      // "-1", which strtoul wraps to a huge number.
      if (v.empty() || *end || n == 0 || n > 1024) Usage("--jobs needs a number of threads from 1 to 1024, not \"" + v + "\"");
      build.Jobs = unsigned(n);
    } else if (a == "--var" && command == "build") {
      std::string v = value();
      size_t eq = v.find('=');
      // The first equals sign divides name and value, so "A=b=c" gives the name "A" and the value
      // "b=c". An empty value ("A=") is accepted, an empty name is not.
      if (eq == 0 || eq == std::string::npos) Usage("--var needs NAME=VALUE, not \"" + v + "\"");
      build.Variables.emplace_back(v.substr(0, eq), v.substr(eq + 1));
    } else if (a == "--help" || a == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      Usage("unknown option " + a + " for " + command);
    } else {
      positional.push_back(a);
    }
  }
  try {
    if (command == "build") {
      if (positional.size() != 1) Usage("build needs exactly one PROJECT_DIR");
      if (out.empty()) Usage("build needs -o OUT_DIR");
      if (havePassword && password.empty()) Usage("--password needs a non-empty text");
      build.ProjectDir = positional[0];
      build.OutDir = out;
      build.Password = password;
      // Standard error is tested, not standard output, because the progress line is drawn there;
      // sending the file list elsewhere does not turn the meter off.
      build.Progress = isatty(STDERR_FILENO) != 0;
      // The default is worked out only when --runtime was not given, and the result is checked in
      // either case before the build starts.
      if (build.Runtime.empty()) build.Runtime = DefaultRuntime(argv[0]);
      if (!std::filesystem::is_regular_file(build.Runtime))
        throw ky::Exception(build.Runtime + ": runtime not found (pass --runtime)");
      for (const auto& f : ky::kypack::BuildProject(build))
        std::cout << f.Path << "  " << f.Size << " bytes"
                  << (f.Entries ? "  " + std::to_string(f.Entries) + " entries" : std::string()) << "\n";
    } else if (command == "list") {
      if (positional.size() != 1) Usage("list needs exactly one FILE");
      ky::kypack::ListPackage(positional[0], std::cout);
    } else if (command == "extract") {
      if (positional.size() != 1) Usage("extract needs exactly one FILE");
      if (out.empty()) Usage("extract needs -o DIR");
      ky::kypack::ExtractPackage(positional[0], out, password, std::cout);
    } else {
      Usage("unknown command \"" + command + "\"");
    }
  } catch (const std::exception& e) {
    std::cerr << "kypack: error: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
