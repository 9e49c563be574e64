/*
 * Builds setup packages from a project folder. It gathers the files of each package into a plan,
 * adds the generated databases, packs the entries into cabinets and writes the results. A main
 * package is laid out as runtime program, first cabinet, trailer and optional variables document;
 * other packages have only the cabinet and the trailer, and further cabinets become files of their
 * own. All contents are held in memory and packed before the first output file is opened, so a
 * mistake in the project leaves the output folder untouched.
 */
#include "kypack/builder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "kypack/file_info.h"
#include "kypack/progress.h"
#include "kypack/project.h"
#include "package/container.h"
#include "package/password.h"
#include "package/settings.h"
#include "sys/errors.h"
#include "xml/text.h"

using namespace ky::xmltext;

namespace ky::kypack {

namespace fs = std::filesystem;

namespace {

std::string ReadFileBytes(const fs::path& p) {
  // Opened at its end, so that the position gives the size.
  std::ifstream f(p, std::ios::binary | std::ios::ate);
  if (!f) throw Exception(p.string() + ": cannot open the file");
  const std::streamoff size = f.tellg();
  std::string s;
  if (size > 0) {
    s.resize(size_t(size));
    f.seekg(0);
    f.read(s.data(), std::streamsize(size));
    // A file that shrank after its size was taken ends here instead of being packed short.
    if (f.gcount() != size) throw Exception(p.string() + ": read error");
  }
  // A file that grew meanwhile, or one whose size the system does not tell (a pipe).
  char more[65536];
  while (f.read(more, sizeof more) || f.gcount() > 0) s.append(more, size_t(f.gcount()));
  if (f.bad()) throw Exception(p.string() + ": read error");
  return s;
}

// Local DOS date and time of a file's modification time; SOURCE_DATE_EPOCH, when set, caps
// it so that rebuilt trees give identical packages.
void DosTimeOf(const fs::path& p, uint16_t& date, uint16_t& time) {
  struct stat st;
  // A file that cannot be queried gets 1 January 1980 UTC, where the DOS date range begins.
  std::time_t t = stat(p.string().c_str(), &st) == 0 ? st.st_mtime : 315532800;
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH")) {
    std::time_t cap = std::time_t(std::strtoll(epoch, nullptr, 10));
    // The cap only ever lowers a time. Text that is not a number reads as 0 and is ignored.
    if (cap > 0 && t > cap) t = cap;
  }
  std::tm tm{};
  std::tm* lt = std::localtime(&t);
  if (lt) tm = *lt;
  // tm_year counts from 1900, so values below 80 lie before the DOS range. They become 0x21, which
  // is year 0, month 1, day 1, or 1 January 1980.
  if (!lt || tm.tm_year < 80) {
    date = 0x21;
    time = 0;
    return;
  }
  // Seven bits of years since 1980, four of month, five of day: 15 March 2024 gives 44, 3 and 15,
  // packed as 0x586F.
  date = uint16_t(((tm.tm_year - 80) & 0x7F) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
  // Seconds are stored halved: 13:45:31 gives 13, 45 and 15, packed as 0x6DAF, and reads back as
  // 13:45:30.
  time = uint16_t(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
}

// Files below `folder`, recursively, as backslash-separated relative paths in byte order.
std::vector<std::string> FilesBelow(const fs::path& folder) {
  std::vector<std::string> out;
  // A missing folder counts as empty, so callers can ask for optional folders without a check of
  // their own.
  if (!fs::is_directory(folder)) return out;
  for (auto& e : fs::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    std::string rel = fs::relative(e.path(), folder).generic_string();
    std::replace(rel.begin(), rel.end(), '/', '\\');
    out.push_back(rel);
  }
  // The directory iterator promises no order; sorting keeps the order of entries the same from
  // build to build.
  std::sort(out.begin(), out.end());
  return out;
}

bool WildMatch(const char* pattern, const char* text) {
  // '*' any run, '?' one character, letter case ignored.
  if (!*pattern) return !*text;
  // A star first tries to stand for nothing, then takes one more character and tries again. The
  // dot has no special meaning, so "*.*" does not match "readme".
  if (*pattern == '*') return WildMatch(pattern + 1, text) || (*text && WildMatch(pattern, text + 1));
  if (!*text) return false;
  if (*pattern != '?' && std::tolower((unsigned char)*pattern) != std::tolower((unsigned char)*text)) return false;
  return WildMatch(pattern + 1, text + 1);
}

// Joins the pieces one by one with the build machine's own separator. Empty pieces are skipped, so
// "bin\" gives the folder bin below the base, and an empty text gives the base itself.
fs::path NativePath(const fs::path& base, const std::string& backslashed) {
  fs::path p = base;
  size_t start = 0;
  while (start <= backslashed.size()) {
    size_t end = backslashed.find('\\', start);
    if (end == std::string::npos) end = backslashed.size();
    if (end > start) p /= backslashed.substr(start, end - start);
    start = end + 1;
  }
  return p;
}

// The attribute bits of a source file as the build machine knows them: read-only when its
// owner may not write it, archive always (what a file that was just written has).
uint16_t AttributesOf(const fs::path& p) {
  std::error_code error;
  // The form with an error code does not throw; when the permissions cannot be told, the file
  // counts as writable.
  const fs::perms perms = fs::status(p, error).permissions();
  const bool readOnly = !error && perms != fs::perms::unknown && (perms & fs::perms::owner_write) == fs::perms::none;
  return uint16_t(0x20 | (readOnly ? 0x01 : 0));
}

// Loads the whole file into memory and throws if it cannot be read. The Plain mark is set later,
// when the entries are packed.
TCabEntry FileEntry(const std::string& name, const fs::path& source) {
  TCabEntry e;
  e.Name = name;
  e.Data = ReadFileBytes(source);
  DosTimeOf(source, e.Date, e.Time);
  e.Attributes = AttributesOf(source);
  return e;
}

// A "splash.bmp" ends with two 32-bit values after the bitmap (display seconds, opacity).
// A bitmap without them gets 2 seconds at full opacity.
void EnsureSplashTrailer(TCabEntry& e) {
  // Anything shorter than a bitmap file header, or without its "BM" mark, is left as it is.
  if (e.Data.size() < 14 || e.Data[0] != 'B' || e.Data[1] != 'M') return;
  // Bytes 2 to 5 of the header hold the bitmap's file size, lowest byte first.
  uint32_t declared = uint8_t(e.Data[2]) | uint8_t(e.Data[3]) << 8 | uint8_t(e.Data[4]) << 16 | uint32_t(uint8_t(e.Data[5])) << 24;
  // Only a file that ends exactly where its header says lacks the two values. With a declared size
  // of 30054, a file of 30054 bytes grows to 30062, while one that already has 30062 is left
  // alone.
  if (declared != e.Data.size()) return;
  const char trailer[8] = {2, 0, 0, 0, 100, 0, 0, 0};
  e.Data.append(trailer, 8);
}

// What is gathered for one package before packing. The package pointer refers into the loaded
// project, so a plan must not outlive it; the packing step moves both entry lists out.
struct TPackagePlan {
  const TProjectPackage* Package;
  std::vector<TCabEntry> Prep, Data;
  std::unique_ptr<TXMLTag> Db;  // the package database
};

// Each of these is optional, and they enter the cabinet in this order.
const char* const kArt[] = {"splash.rgn", "splash.bmp", "presetup.bmp", "presetup.rgn"};

}  // namespace

int64_t FindSignatureInBytes(const std::string& bytes, uint8_t scramble) {
  const uint8_t sig[8] = {'M', 'S', 'C', 'F', 0, 0, 0, 0};
  uint8_t pattern[8];
  // The signature is altered instead of the searched bytes, so these need no copy. A scramble byte
  // of 0 searches for the plain signature.
  for (int i = 0; i < 8; ++i) pattern[i] = sig[i] ^ scramble;
  auto it = std::search(bytes.begin(), bytes.end(), pattern, pattern + 8,
                        [](char a, uint8_t b) { return uint8_t(a) == b; });
  return it == bytes.end() ? -1 : int64_t(it - bytes.begin());
}

// Returns one record per output file with its path, size and number of entries. Problems with the
// project or the files are raised as exceptions.
std::vector<TBuiltFile> BuildProject(const TBuildOptions& o) {
  TBuildProgress progress(o.Progress);
  progress.Phase("reading");
  TProject project(o.ProjectDir);
  const fs::path root(o.ProjectDir);
  const fs::path projectXml = root / "project.xml";
  uint16_t genDate, genTime;
  // Generated documents carry the time of project.xml instead of the current time, so building
  // again does not change them.
  DosTimeOf(projectXml, genDate, genTime);
  auto generated = [&](const std::string& name, std::string data) {
    TCabEntry e;
    e.Name = name;
    e.Data = std::move(data);
    e.Date = genDate;
    e.Time = genTime;
    return e;
  };

  // The name is reserved because the code below adds a variable of that name itself when a
  // password is set.
  if (FindChild(project.Root(), "variables"))
    for (const TXMLTag* v : ChildElements(*FindChild(project.Root(), "variables"), "var"))
      if (SameText(v->AttributeValue("name"), "PswCheckHash"))
        throw Exception(projectXml.string() + ": PswCheckHash is computed by kypack; set the password with --password");

  // The order list keeps pointers to the plans, which stay valid because a map does not move its
  // elements when others are added.
  std::map<std::string, TPackagePlan> plans;  // by lower-case file name
  std::vector<TPackagePlan*> order;
  for (const auto& p : project.Packages()) {
    TPackagePlan& plan = plans[LowerCase(p.FileName)];
    plan.Package = &p;
    order.push_back(&plan);
  }

  // Data entries: "data\" component id "\" path below the component, in item order.
  for (const auto& c : project.Components()) {
    TPackagePlan& plan = plans[LowerCase(project.PackageOf(c).FileName)];
    const fs::path base = root / "files" / c.Id;
    // Lower-case paths already packed for this component. A file that several items match goes in
    // once, through the first of them.
    std::set<std::string> taken;
    for (const auto& item : c.Files) {
      std::string src = item.Src;
      std::replace(src.begin(), src.end(), '/', '\\');
      // Splits off the last part: "bin\*.dll" gives the folder "bin\" and the pattern "*.dll".
      // Wildcards work in that last part only.
      size_t cut = src.find_last_of('\\');
      std::string folder = cut == std::string::npos ? "" : src.substr(0, cut + 1);
      std::string pattern = cut == std::string::npos ? src : src.substr(cut + 1);
      std::vector<std::string> matches;
      if (pattern.find_first_of("*?") != std::string::npos) {
        // Wildcards: every file below the item's folder whose name matches.
        for (const std::string& rel : FilesBelow(NativePath(base, folder))) {
          // The pattern sees the bare file name while the match keeps its subfolder, so
          // "bin\*.dll" also takes "bin\x64\a.dll". A pattern that matches nothing is accepted,
          // unlike a plain name that is missing.
          size_t slash = rel.find_last_of('\\');
          std::string fname = slash == std::string::npos ? rel : rel.substr(slash + 1);
          if (WildMatch(pattern.c_str(), fname.c_str())) matches.push_back(folder + rel);
        }
      } else {
        if (!fs::is_regular_file(NativePath(base, src)))
          throw Exception(NativePath(base, src).string() + ": no such file (component \"" + c.Id + "\", src \"" +
                          item.Src + "\")");
        matches.push_back(src);
      }
      for (const std::string& rel : matches) {
        if (!taken.insert(LowerCase(rel)).second) continue;
        plan.Data.push_back(FileEntry("data\\" + c.Id + "\\" + rel, NativePath(base, rel)));
        progress.Add(1, plan.Data.back().Data.size());
      }
    }
  }

  // Preparation entries and the package databases.
  for (TPackagePlan* plan : order) {
    const TProjectPackage& p = *plan->Package;
    const fs::path own = root / "packages" / p.FileName;
    for (const char* art : kArt)
      if (fs::is_regular_file(own / art)) {
        plan->Prep.push_back(FileEntry(art, own / art));
        if (std::strcmp(art, "splash.bmp") == 0) EnsureSplashTrailer(plan->Prep.back());
      }

    // Built after all components have been gathered, because it describes every data entry of the
    // package.
    plan->Db = std::make_unique<TXMLTag>("package");
    if (!p.Id.empty()) SetAttribute(*plan->Db, "id", p.Id);
    if (p.Element)
      for (const char* list : {"components", "plugins", "variables"})
        if (const TXMLTag* t = FindChild(*p.Element, list)) plan->Db->Children.Add(CopyTag(*t));
    TXMLTag* infos = plan->Db->AddElement("fileinfos");
    for (const TCabEntry& e : plan->Data) {
      TXMLTag* fi = infos->AddElement("fileinfo");
      std::string font = TrueTypeFontName(e.Data), version = FileVersionText(e.Data);
      if (!font.empty()) SetAttribute(*fi, "fontname", font);
      // Cuts off the leading "data\", five characters: "data\core\a.dll" is recorded as
      // "core\a.dll".
      SetAttribute(*fi, "name", e.Name.substr(5));
      SetAttribute(*fi, "size", std::to_string(e.Data.size()));
      if (!version.empty()) SetAttribute(*fi, "version", version);
    }
    plan->Prep.push_back(generated("packagedb", EncryptDatabase(plan->Db->AsString())));

    if (p.Main) {
      // The main database: the project as written, its package list without the main
      // package (the runtime creates that one itself), each further package reduced to its
      // name, and the password check.
      auto db = std::make_unique<TXMLTag>(project.Root().Name());
      db->Attributes = project.Root().Attributes;
      // Remembers whether the project has a variables element, so that the password check joins it
      // and a new element is made only when there is none.
      bool hadVariables = false;
      for (const auto& child : project.Root().Children) {
        if (child->Kind == TXMLTagKind::Element && SameText(child->Name(), "packages")) {
          TXMLTag* list = db->AddElement("packages");
          for (const TProjectPackage& q : project.Packages()) {
            if (q.Main) continue;
            TXMLTag* pk = list->AddElement("package");
            SetAttribute(*pk, "filename", q.FileName);
            if (!q.Id.empty()) SetAttribute(*pk, "id", q.Id);
          }
          continue;
        }
        // Works on a copy, so the loaded project stays as it was read.
        auto copy = CopyTag(*child);
        if (copy->Kind == TXMLTagKind::Element && SameText(copy->Name(), "variables")) {
          hadVariables = true;
          if (!o.Password.empty()) {
            TXMLTag* v = copy->AddElement("var");
            SetAttribute(*v, "name", "PswCheckHash");
            SetAttribute(*v, "value", PasswordCheckHash(o.Password));
          }
        }
        db->Children.Add(std::move(copy));
      }
      if (!hadVariables && !o.Password.empty()) {
        TXMLTag* v = db->AddElement("variables")->AddElement("var");
        SetAttribute(*v, "name", "PswCheckHash");
        SetAttribute(*v, "value", PasswordCheckHash(o.Password));
      }
      plan->Prep.push_back(generated("maindb", EncryptDatabase(db->AsString())));
      const fs::path languages = root / "languages.xml";
      if (!fs::is_regular_file(languages))
        throw Exception(languages.string() + ": no such file (the language tables of the setup)");
      TCabEntry lang = FileEntry("languages", languages);
      {
        // Parsed only as a check, so that a damaged file stops the build; the entry is packed with
        // the bytes as they were read.
        TXMLTag check;
        try {
          check.Parse(lang.Data);
        } catch (const TXMLParserError& e) {
          throw Exception(languages.string() + ": " + e.what());
        }
        if (!SameText(check.Name(), "languages"))
          throw Exception(languages.string() + ": the root element is <" + check.Name() + ">, expected <languages>");
      }
      plan->Prep.push_back(std::move(lang));
    }

    // The folder inside the package is the plug-in's position in the list, not its id: the first
    // one goes to "plugins\0\". Changing the order of the list therefore changes the paths.
    for (size_t i = 0; i < p.Plugins.size(); ++i) {
      const fs::path folder = root / "plugins" / p.Plugins[i].Id;
      std::vector<std::string> files = FilesBelow(folder);
      if (files.empty() && !p.Plugins[i].HasDebugDll)
        throw Exception(folder.string() + ": no files for plug-in \"" + p.Plugins[i].Id + "\" of package \"" +
                        p.FileName + "\"");
      for (const std::string& rel : files)
        plan->Prep.push_back(FileEntry("plugins\\" + std::to_string(i) + "\\" + rel, NativePath(folder, rel)));
    }
    for (const std::string& rel : FilesBelow(own / "presetup"))
      plan->Prep.push_back(FileEntry("presetup\\" + rel, NativePath(own / "presetup", rel)));
  }

  // The trailing "variables" document of the main package.
  std::string variables;
  if (!o.Variables.empty()) {
    TXMLTag doc("variables");
    for (const auto& [name, value] : o.Variables) {
      TXMLTag* v = doc.AddElement("var");
      SetAttribute(*v, "name", name);
      SetAttribute(*v, "value", value);
    }
    variables = doc.AsString();
    // The document is put behind the trailer, where a second marker could be mistaken for the
    // trailer's own.
    if (variables.find(TrailerMarker()) != std::string::npos)
      throw Exception("--var: the variables may not contain the text \"" + TrailerMarker() + "\"");
    // Every byte of the document pushes the trailer further from the end of the file, hence the
    // limit on its size.
    if (variables.size() > kTrailerSearchWindow - kTrailerSize - 6)
      throw Exception("--var: the variables document is " + std::to_string(variables.size()) +
                      " bytes; the trailer must stay within the last 64 KB of the file");
  }

  std::string runtime = ReadFileBytes(o.Runtime);
  if (runtime.size() < 2 || runtime[0] != 'M' || runtime[1] != 'Z')
    throw Exception(o.Runtime + ": not a Windows program");
  const uint8_t scramble = o.Scramble ? settings::kScrambleByte : 0;
  // With scrambling on, the pattern is scrambled as well, so a plain signature inside the runtime
  // no longer stops the build.
  int64_t inRuntime = FindSignatureInBytes(runtime, scramble);
  if (inRuntime >= 0)
    throw Exception(o.Runtime + ": holds a cabinet signature at offset " + std::to_string(inRuntime) +
                    "; the runtime would find it before the package's cabinet" +
                    (o.Scramble ? "" : " (try --scramble)"));

  // Cabinets and containers, written under temporary names first.
  std::vector<std::pair<fs::path, std::string>> outputs;  // final path, bytes
  std::vector<TBuiltFile> report;
  {
    // The totals have to be taken now, since the packing loop below empties the lists.
    uint64_t files = 0, bytes = 0;
    for (const TPackagePlan* plan : order)
      for (const auto* list : {&plan->Prep, &plan->Data}) {
        files += list->size();
        for (const TCabEntry& e : *list) bytes += e.Data.size();
      }
    progress.Phase("packing", files, bytes);
  }
  for (TPackagePlan* plan : order) {
    const TProjectPackage& p = *plan->Package;
    std::vector<TCabEntry> entries;
    int64_t presetup = 0, data = 0;
    // Preparation entries go before the data entries. Each size is added up before the move, which
    // takes the data away.
    for (auto& e : plan->Prep) {
      presetup += int64_t(e.Data.size());
      e.Plain = !o.Password.empty();
      entries.push_back(std::move(e));
    }
    for (auto& e : plan->Data) {
      data += int64_t(e.Data.size());
      entries.push_back(std::move(e));
    }
    const std::string fileName = p.FileName + (p.Main ? ".exe" : ".kyp");
    TCabOptions co;
    co.Compression = o.Compression;
    co.MaxCabinetSize = o.CabSize;
    co.FirstName = fileName;
    co.SetBaseName = p.FileName;
    // The first two hash bytes, lowest first: 0x34 and 0x12 give 0x1234. The id depends on the
    // file name alone, ignoring letter case, so it stays the same from build to build.
    co.SetId = uint16_t(Haval256(LowerCase(p.FileName))[0] | Haval256(LowerCase(p.FileName))[1] << 8);
    if (!o.Password.empty()) co.Key = PackageKey(o.Password);
    co.Jobs = o.Jobs;
    co.Progress = &progress;
    std::vector<TCabinetFile> cabs;
    try {
      cabs = WriteCabinets(entries, co);
    } catch (const Exception& e) {
      throw Exception(fileName + ": " + e.what());
    }
    for (auto& c : cabs) Scramble(c.Bytes, scramble);

    std::string file = p.Main ? runtime : std::string();
    file += cabs[0].Bytes;
    // The trailer holds its sizes as 32-bit numbers, so the file including the trailer must stay
    // below 4 GB.
    if (file.size() + kTrailerSize > 0xFFFFFFFFull) throw Exception(fileName + ": package larger than 4 GB");
    TPackageTrailer t;
    t.RuntimeSize = p.Main ? uint32_t(runtime.size()) : 0;
    // Counts the runtime, the first cabinet and the trailer itself, but not the variables document
    // added afterwards.
    t.ContainerSize = uint32_t(file.size() + kTrailerSize);
    t.Flags = p.Flags | (o.Scramble ? pfScrambled : 0);
    t.PresetupSize = presetup;
    t.DataSize = data;
    file += EncodeTrailer(t);
    if (p.Main) file += variables;
    // Recorded before the next statement moves the bytes away.
    report.push_back({(fs::path(o.OutDir) / fileName).string(), file.size(), entries.size()});
    outputs.emplace_back(fs::path(o.OutDir) / fileName, std::move(file));
    for (size_t i = 1; i < cabs.size(); ++i) {
      // These cabinets report 0 entries, because the package file above already counts them all.
      report.push_back({(fs::path(o.OutDir) / cabs[i].Name).string(), cabs[i].Bytes.size(), 0});
      outputs.emplace_back(fs::path(o.OutDir) / cabs[i].Name, std::move(cabs[i].Bytes));
    }
  }
  progress.Phase("writing");
  std::vector<fs::path> temps;
  try {
    fs::create_directories(o.OutDir);
    for (auto& [path, bytes] : outputs) {
      fs::path tmp = path;
      tmp += ".kypack-tmp";
      // Noted before the file is opened, so the clean-up also covers one that was only partly
      // written.
      temps.push_back(tmp);
      std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
      f.write(bytes.data(), std::streamsize(bytes.size()));
      f.close();
      // Checked after closing, because buffered bytes may fail only then.
      if (!f) throw Exception(path.string() + ": cannot write the file");
      progress.Add(1, bytes.size());
    }
    // Renaming starts once every temporary file is complete, so a failed write leaves earlier
    // packages as they were. Both lists have the same order.
    for (size_t i = 0; i < outputs.size(); ++i) fs::rename(temps[i], outputs[i].first);
  } catch (const fs::filesystem_error& e) {
    // Files that were already renamed are no longer there under this name, and removing a missing
    // file is not an error.
    for (auto& t : temps) fs::remove(t);
    throw Exception(e.path1().string() + ": " + e.code().message());
  } catch (...) {
    // With an error code a failed removal does not throw, so the original exception is the one
    // passed on.
    std::error_code ec;
    for (auto& t : temps) fs::remove(t, ec);
    throw;
  }
  return report;
}

}  // namespace ky::kypack
