/*
 * Reads a built setup or package, either to print what is in it or to write its entries below a
 * folder. Both entry points go through OpenContainer first, which turns a bad file into an
 * exception and supplies the trailer whose pfScrambled flag the cabinet reader needs. ListPackage
 * then walks the cabinet with a sink that prints each entry and skips its data. ExtractPackage
 * runs two unpackers over the same file: one for the preparation entries, one for the data
 * entries. The password check stands between them, because the hash it needs comes out of the
 * first pass.
 */
#include "kypack/inspect.h"

#include <cstdio>
#include <filesystem>

#include "kypack/project.h"
#include "package/cab_extractor.h"
#include "package/container.h"
#include "package/password.h"
#include "package/unpacker.h"
#include "sys/errors.h"
#include "xml/tag.h"
#include "xml/text.h"

using namespace ky::xmltext;

namespace ky::kypack {

namespace fs = std::filesystem;

namespace {

TContainerInfo OpenContainer(const std::string& file) {
  bool exe = fs::path(file).extension() == ".exe" || fs::path(file).extension() == ".EXE";
  TContainerInfo info = ReadContainer(StdFileLayer(), file, exe);
  if (info.Status == TContainerStatus::CannotOpen) throw Exception(file + ": cannot open the file");
  if (info.Status == TContainerStatus::Invalid)
    throw Exception(file + ": not a valid package (no trailer in the last 64 KB, or the size test failed)");
  return info;
}

bool IsData(const std::string& name) { return name.size() >= 5 && SameText(name.substr(0, 5), "data\\"); }

// Unpacks a DOS date and time: the date sits in the high 16 bits, the time in the low 16. Years
// count from 1980 and seconds are stored halved. For example 0x586F73C5 has month 3, day 15, year
// 44, hour 14, minute 30 and half-seconds 5, which gives "03/15/2024 14:30:10".
std::string DosDate(uint32_t dt) {
  char s[32];
  std::snprintf(s, sizeof s, "%02u/%02u/%04u %02u:%02u:%02u", (dt >> 21) & 15, (dt >> 16) & 31,
                ((dt >> 25) & 127) + 1980, (dt >> 11) & 31, (dt >> 5) & 63, (dt & 31) * 2);
  return s;
}

}  // namespace

void ListPackage(const std::string& file, std::ostream& out) {
  TContainerInfo info = OpenContainer(file);
  const TPackageTrailer& t = info.Trailer;
  out << "package " << file << "\n"
      << "  runtime " << t.RuntimeSize << " bytes, container " << t.ContainerSize << " bytes, flags " << t.Flags
      << (HasPackageFlag(t.Flags, pfScrambled) ? " (scrambled)" : "") << "\n"
      << "  presetup " << t.PresetupSize << " bytes, data " << t.DataSize << " bytes\n";
  struct TSink : TUnpackSink {
    std::ostream& out;
    explicit TSink(std::ostream& o) : out(o) {}
    int32_t Notify(int32_t kind, void* record) override {
      if (kind == unBeforeFile) {
        auto* r = static_cast<TUnpackFileRecord*>(record);
        char size[24];
        std::snprintf(size, sizeof size, "%10u", r->Size);
        out << size << "  " << DosDate(r->DateTime) << "  " << r->Name << "\n";
        return 0;
      }
      // The listing has no means of finding a further cabinet, so such a request is answered with
      // -1; the other notifications get 1 and are otherwise ignored.
      return kind == unNeedCabinet ? -1 : 1;
    }
    void Data(void*, int32_t) override {}
  } sink(out);
  TCabExtractor x(StdFileLayer());
  if (!x.Open(file, 0, HasPackageFlag(t.Flags, pfScrambled))) throw Exception(file + ": cannot open the cabinet");
  // The listing needs the names, sizes and dates but no contents, so the entries that Notify skips
  // need not be decoded.
  x.SetDecodeSkipped(false);
  if (!x.Enumerate(sink)) throw Exception(file + ": " + x.LastError());
  if (info.Extra) out << "variables (" << info.Extra << " bytes after the trailer):\n" << info.ExtraText << "\n";
}

void ExtractPackage(const std::string& file, const std::string& outDir, const std::string& password,
                    std::ostream& out) {
  TContainerInfo info = OpenContainer(file);
  const bool scrambled = HasPackageFlag(info.Trailer.Flags, pfScrambled);
  fs::create_directories(outDir);
  std::string failed;
  // Maps an entry name to a path below outDir and creates the folders above it, so the file can be
  // opened at once. Names use backslashes whatever the platform, hence the splitting by hand:
  // "data\app\x.txt" becomes data/app/x.txt below outDir. Empty parts, as from a doubled
  // backslash, are dropped.
  auto target = [&](const std::string& name) {
    fs::path p = outDir;
    size_t start = 0;
    while (start <= name.size()) {
      size_t end = name.find('\\', start);
      if (end == std::string::npos) end = name.size();
      if (end > start) p /= name.substr(start, end - start);
      start = end + 1;
    }
    fs::create_directories(p.parent_path());
    return p.string();
  };
  bool sawMaindb = false;
  auto after = [&](const std::string& name, uint32_t size, uint32_t, const std::string&, double) {
    out << "  " << name << " (" << size << " bytes)\n";
    if (SameText(name, "maindb")) sawMaindb = true;
    return 1;
  };
  auto locate = [](const std::string&, std::string&, bool) { return false; };

  // The preparation entries, without the password, up to the first data entry.
  {
    TkyUnpacker u(&InProcessUnpackLibrary(), file, scrambled, 0);
    auto before = [&](const std::string& name, uint32_t, uint32_t, double, std::string& dest) {
      // The first data entry ends this pass. The second pass skips whatever is not data, so a
      // preparation entry has to come before the data entries to be extracted.
      if (IsData(name)) return -1;
      dest = target(name);
      return 1;
    };
    if (!u.Extract(before, after, locate)) throw Exception(file + ": " + UnpackLastError());
  }
  // The password check of a main package.
  const fs::path maindb = fs::path(outDir) / "maindb";
  // Goes by what this run extracted, not by whether the file exists: outDir may still hold a
  // maindb from an earlier extraction. A package without one gets no password check here, and a
  // wrong password then shows up as a failure of the second pass.
  if (sawMaindb) {
    TXMLTag db;
    try {
      db.Parse(DecryptMainDatabase(maindb.string()));
    } catch (const TXMLParserError& e) {
      throw Exception(maindb.string() + ": the main database does not decrypt to XML (" + e.what() + ")");
    }
    std::string hash;
    if (const TXMLTag* vars = FindChild(db, "variables"))
      for (const TXMLTag* v : ChildElements(*vars, "var"))
        if (SameText(v->AttributeValue("name"), "PswCheckHash")) hash = v->AttributeValue("value");
    // Tested before CheckPassword so that a password left out is reported differently from a wrong
    // one.
    if (PasswordRequired(hash) && password.empty()) throw Exception(file + ": the package needs --password");
    if (!CheckPassword(hash, password)) throw Exception(file + ": wrong password");
  }
  // The data entries, with the password.
  TkyUnpacker u(&InProcessUnpackLibrary(), file, scrambled, 0);
  if (!password.empty()) u.SetPassword(password);
  auto before = [&](const std::string& name, uint32_t, uint32_t, double, std::string& dest) {
    if (!IsData(name)) return 0;
    dest = target(name);
    return 1;
  };
  if (!u.Extract(before, after, locate))
    throw Exception(file + ": " + UnpackLastError() + (password.empty() ? "" : " (is the password right?)"));
}

}  // namespace ky::kypack
