/*
 * Holds an INI file in memory as ordered sections of "name=value" lines and writes it back as a
 * whole. Loading splits the text, cleans and filters each line and folds sections of the same name
 * into one; what it drops is gone from the file after the next write. Lookups start at the section
 * used last and, in longer sections, go through an index of key names that adding and erasing
 * lines must keep in step. Edits set modified_, and UpdateFile, which the destructor also calls,
 * writes only when it is set.
 */
#include "sys/inifile.h"

#include <algorithm>
#include <map>

#include "sys/errors.h"
#include "sys/paths.h"

namespace ky {

namespace {

// Sections with at least this many lines get an index of their keys.
constexpr size_t kIndexedLines = 16;

// Changes ASCII letters only ('a', 97, becomes 'A', 65). The line scan and the key index both rely
// on it, so they agree on which names are equal.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Both buffers must hold n characters; LineHasName compares the lengths first.
bool SameChars(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// True when the line has a "=" and the text before it equals name ignoring case.
bool LineHasName(const std::string& line, const std::string& name) {
  size_t eq = line.find('=');
  return eq != std::string::npos && eq == name.size() && SameChars(line.data(), name.data(), eq);
}

// The name as an index key: its ASCII letters upper-cased, as LineHasName compares them.
std::string IndexName(const std::string& text, size_t length) {
  std::string name(text, 0, length);
  for (char& c : name) c = Upper(c);
  return name;
}

// Control characters count as blanks too. Without the unsigned cast, characters above 127 would be
// negative where char is signed and be trimmed as well.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string TrimBlanks(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Takes an optional sign and then digits only; on failure value is left untouched.
bool ParseDecimal(const std::string& s, int32_t& value) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == s.size()) return false;
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
    // The limit is one above the largest int32_t so that "-2147483648" gets through; "2147483648"
    // without the minus is refused after the loop. Stopping here also keeps v from overflowing on
    // long input.
    if (v > 2147483648LL) return false;
  }
  if (negative) v = -v;
  if (v > 2147483647LL || v < -2147483648LL) return false;
  value = static_cast<int32_t>(v);
  return true;
}

bool ParseHex(const std::string& s, int32_t& value) {
  // Eight digits fill 32 bits exactly, so v cannot overflow; "FFFFFFFF" becomes -1 in the cast
  // below.
  if (s.empty() || s.size() > 8) return false;
  uint32_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * 16 + static_cast<uint32_t>(d);
  }
  value = static_cast<int32_t>(v);
  return true;
}

}  // namespace

// The first "=" divides a line: "a=b=c" has the name "a" and the value "b=c". Without one, both
// name and value are empty.
std::string IniLineName(const std::string& line) {
  size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(0, eq);
}

std::string IniLineValue(const std::string& line) {
  size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

// ---- TSectionList ----

int TSectionList::Find(const std::string& name) {
  const int n = static_cast<int>(items_.size());
  if (n == 0) return -1;
  // The search begins at the last hit and wraps round, so repeated access to one section is quick:
  // with 5 sections and 3 remembered, the order is 3, 4, 0, 1, 2.
  int start = (remembered_ >= 0 && remembered_ < n) ? remembered_ : 0;
  for (int k = 0; k < n; ++k) {
    int i = (start + k) % n;
    if (SameText(items_[i].name, name)) {
      remembered_ = i;
      return i;
    }
  }
  return -1;
}

// Does not look for an existing section of that name; loading relies on this and folds duplicates
// afterwards.
size_t TSectionList::Add(const std::string& name) {
  items_.emplace_back();
  items_.back().name = name;
  return items_.size() - 1;
}

void TSectionList::Erase(size_t index) {
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  // Later sections have moved down, so the remembered position may now mean another section.
  remembered_ = 0;
}

void TSectionList::Clear() {
  items_.clear();
  remembered_ = 0;
}

// ---- TztIniFile ----

TztIniFile::TztIniFile(const std::string& fileName, bool readOnly, bool skipComments, bool skipNoEquals,
                       bool trimEquals, bool stripQuotes, IniFileSystem& fs, MergeCallback onMerge,
                       void* mergeContext)
    : readOnly_(readOnly),
      onMerge_(std::move(onMerge)),
      mergeContext_(mergeContext),
      skipComments_(skipComments),
      skipNoEquals_(skipNoEquals),
      trimEquals_(trimEquals),
      stripQuotes_(stripQuotes),
      fs_(fs) {
  // Without a file name the object lives in memory only, and UpdateFile writes nothing.
  if (fileName.empty()) return;
  // A bare name such as "app.ini" is placed in the Windows folder, as the Windows profile
  // functions do. The two are simply joined, so the folder must end with a separator.
  fileName_ = ExtractFilePath(fileName).empty() ? fs_.WindowsFolder() + fileName : fileName;
  // A missing file is no error: the object starts empty, and the first write creates the file.
  if (!fs_.FileExists(fileName_)) return;
  handle_ = fs_.Open(fileName_, readOnly_ ? IniOpenMode::Read : IniOpenMode::ReadWrite);
  std::string content;
  if (!handle_ || !handle_->ReadAll(content)) {
    handle_.reset();
    throw EInOutError("Cannot open file " + fileName_);
  }
  LoadFromText(content);
  // A reader lets go of the file at once; a writable object keeps its handle open for the later
  // rewrite.
  if (readOnly_) handle_.reset();
}

TztIniFile::~TztIniFile() {
  try {
    UpdateFile();
  } catch (...) {
    // A destructor must not throw; a failed write is dropped as UpdateFile drops it.
  }
}

std::string TztIniFile::ProcessLine(std::string line, bool& keep) const {
  keep = false;
  if (line == "\x1A") line.clear();
  line = TrimBlanks(line);
  if (skipComments_ && !line.empty() && line[0] == ';') line.clear();
  if (line.empty()) return line;
  keep = true;
  if (trimEquals_) {
    // The index moves left with each blank erased, so it keeps pointing at the "=": "a  = b" goes
    // from 3 to 1 and ends as "a=b". A line that begins with "=" keeps the blanks after it.
    size_t eq = line.find('=');
    if (eq != std::string::npos) {
      while (eq > 0 && (line[eq - 1] == ' ' || line[eq - 1] == '\t')) line.erase(--eq, 1);
      if (eq > 0)
        while (eq + 1 < line.size() && (line[eq + 1] == ' ' || line[eq + 1] == '\t')) line.erase(eq + 1, 1);
    }
  }
  if (stripQuotes_) {
    size_t eq = line.find('=');
    // Two characters are the least that can form a pair, so a value of one lone quote stays. Only
    // the outer pair goes, and as blanks were trimmed earlier, those inside the quotes survive:
    // a=" x " gives the value " x ".
    if (eq != std::string::npos && eq > 0 && line.size() - eq - 1 >= 2) {
      char last = line.back();
      if ((last == '"' || last == '\'') && line[eq + 1] == last) {
        line.pop_back();
        line.erase(eq + 1, 1);
      }
    }
  }
  return line;
}

void TztIniFile::LoadFromText(const std::string& text) {
  sections_.Clear();
  sectionCursor_ = 0;
  int current = -1;
  size_t pos = 0;
  while (pos < text.size()) {
    // CR ends a line and LF characters are dropped, so "a=1\r\nb=2" gives "a=1" and "b=2".
    size_t cr = text.find('\r', pos);
    size_t end = cr == std::string::npos ? text.size() : cr;
    std::string line;
    line.reserve(end - pos);
    for (size_t i = pos; i < end; ++i)
      if (text[i] != '\n') line += text[i];
    pos = cr == std::string::npos ? text.size() : cr + 1;

    bool keep = false;
    line = ProcessLine(std::move(line), keep);
    if (!keep) continue;
    // Tested before the "=" filter below, which would discard headers. "[]" opens a section with
    // an empty name.
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      current = static_cast<int>(sections_.Add(line.substr(1, line.size() - 2)));
      continue;
    }
    if (skipNoEquals_ && line.find('=') == std::string::npos) continue;
    // Lines ahead of the first header belong to no section and are dropped.
    if (current >= 0) sections_[current].lines.push_back(std::move(line));
  }
  ResolveDuplicates();
  // Filtered lines and folded sections do not count as changes, so merely loading a file never
  // causes a write.
  modified_ = false;
}

void TztIniFile::ResolveDuplicates() {
  // Group the sections by upper-cased name, in file order; fold each group onto its survivor.
  std::map<std::string, std::vector<size_t>> groups;
  for (size_t i = 0; i < sections_.Count(); ++i) groups[UpperCase(sections_[i].name)].push_back(i);
  std::vector<bool> remove(sections_.Count(), false);
  bool any = false;
  for (auto& [name, indices] : groups) {
    if (indices.size() < 2) continue;
    any = true;
    // Each later section is compared with the current survivor. For sections 0, 2 and 5 of one
    // name, a callback answering false first removes 0 and then compares 2 with 5. Without a
    // callback the first section stays, and the others go with their lines.
    size_t survivor = indices[0];
    for (size_t k = 1; k < indices.size(); ++k) {
      size_t later = indices[k];
      bool keepEarlier = true;
      if (onMerge_)
        keepEarlier = onMerge_(mergeContext_, sections_[survivor].name, sections_[survivor].lines,
                               sections_[later].lines);
      if (keepEarlier) {
        remove[later] = true;
      } else {
        remove[survivor] = true;
        survivor = later;
      }
    }
  }
  if (!any) return;
  // Going backwards keeps the smaller indices valid while sections are erased.
  for (size_t i = sections_.Count(); i-- > 0;)
    if (remove[i]) sections_.Erase(i);
  sectionCursor_ = 0;
}

// Returns the line's index or -1. sectionIndex tells separately whether the section exists; with
// create it is valid on return even when the key was not found, which WriteString depends on.
int TztIniFile::FindKey(const std::string& section, const std::string& key, bool create, int& sectionIndex) {
  sectionIndex = -1;
  const int n = static_cast<int>(sections_.Count());
  if (n > 0) {
    int start = (sectionCursor_ >= 0 && sectionCursor_ < n) ? sectionCursor_ : 0;
    for (int k = 0; k < n; ++k) {
      int i = (start + k) % n;
      if (SameText(sections_[i].name, section)) {
        sectionIndex = i;
        sectionCursor_ = i;
        break;
      }
    }
  }
  if (sectionIndex < 0) {
    if (create) {
      sectionIndex = static_cast<int>(sections_.Add(section));
      sectionCursor_ = sectionIndex;
    }
    return -1;
  }
  // Reports the key as missing although the section is known, which makes WriteString add a line
  // instead of replacing one.
  if (AppendMode) return -1;
  return LineOf(sections_[sectionIndex], key);
}

int TztIniFile::LineOf(IniSection& section, const std::string& key) {
  const StringList& lines = section.lines;
  // The index is built at the first lookup that finds enough lines; shorter sections are scanned.
  // Once built it stays in use, even if the section shrinks.
  if (!section.indexed && lines.size() >= kIndexedLines) {
    section.keyIndex.clear();
    section.keyIndex.reserve(lines.size() * 2);
    for (size_t i = 0; i < lines.size(); ++i) {
      const size_t eq = lines[i].find('=');
      // emplace leaves an existing entry alone, so a repeated name leads to its first line, just
      // as the scan would find it.
      if (eq != std::string::npos) section.keyIndex.emplace(IndexName(lines[i], eq), i);
    }
    section.indexed = true;
  }
  if (section.indexed) {
    // A name with "=" names no line (the name of a line ends before its first "=").
    if (key.find('=') != std::string::npos) return -1;
    auto it = section.keyIndex.find(IndexName(key, key.size()));
    return it == section.keyIndex.end() ? -1 : static_cast<int>(it->second);
  }
  for (size_t i = 0; i < lines.size(); ++i)
    if (LineHasName(lines[i], key)) return static_cast<int>(i);
  return -1;
}

void TztIniFile::AppendLine(IniSection& section, std::string line) {
  // A name already there keeps its first line (an append-mode write adds a second one).
  if (section.indexed) {
    const size_t eq = line.find('=');
    // The size before push_back is the new line's index, so this has to come first.
    if (eq != std::string::npos) section.keyIndex.emplace(IndexName(line, eq), section.lines.size());
  }
  section.lines.push_back(std::move(line));
}

void TztIniFile::EraseLine(IniSection& section, size_t index) {
  StringList& lines = section.lines;
  if (section.indexed) {
    const size_t eq = lines[index].find('=');
    // Copied now because the name is needed again after the line is gone.
    const std::string name = eq == std::string::npos ? std::string() : IndexName(lines[index], eq);
    auto it = eq == std::string::npos ? section.keyIndex.end() : section.keyIndex.find(name);
    // False when the line is a repeat of an earlier one; the entry then still points to the right
    // line.
    const bool first = it != section.keyIndex.end() && it->second == index;
    if (first) section.keyIndex.erase(it);
    // Lines behind the erased one move up: after erasing 4, an entry for 7 must say 6.
    for (auto& entry : section.keyIndex)
      if (entry.second > index) --entry.second;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(index));
    // A later line of the same name becomes its first (names compare ignoring case).
    if (first)
      for (size_t i = index; i < lines.size(); ++i)
        if (LineHasName(lines[i], name)) {
          section.keyIndex.emplace(name, i);
          break;
        }
    return;
  }
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(index));
}

std::string TztIniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) {
  int s = -1;
  int line = FindKey(section, key, false, s);
  // A key that exists with an empty value returns the empty string, not def.
  return line < 0 ? def : IniLineValue(sections_[s].lines[line]);
}

void TztIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  // An empty key acts on more than one line: with a section or a value given the whole section is
  // erased, and with all three empty the file is written out.
  if (key.empty()) {
    if (!section.empty() || !value.empty())
      EraseSection(section);
    else
      UpdateFile();
    return;
  }
  std::string newLine = key + "=" + value;
  int s = -1;
  int line = FindKey(section, key, true, s);
  StringList& lines = sections_[s].lines;
  if (line < 0) {
    AppendLine(sections_[s], std::move(newLine));
    modified_ = true;
  } else if (lines[line] != newLine) {
    // The old and new names differ at most in letter case, so the index stays correct. Writing an
    // identical line does not mark the file as changed.
    lines[line] = std::move(newLine);
    modified_ = true;
  }
}

int32_t TztIniFile::ReadInteger(const std::string& section, const std::string& key, int32_t def) {
  std::string s = ReadString(section, key, std::string());
  int32_t v = 0;
  // "0x1F" gives 31. "0x" alone, more than eight digits or a sign before the prefix give def.
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) return ParseHex(s.substr(2), v) ? v : def;
  return ParseDecimal(s, v) ? v : def;
}

void TztIniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

bool TztIniFile::ReadBool(const std::string& section, const std::string& key, bool def) {
  // Any number but 0 is true; text such as "yes" is no number and gives def.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TztIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

void TztIniFile::ReadSection(const std::string& section, StringList& list) {
  int s = sections_.Find(section);
  if (s < 0) return;
  // Adds to what the list already holds, unlike ReadSections, which clears it first.
  for (const auto& line : sections_[s].lines) list.push_back(IniLineName(line));
}

void TztIniFile::ReadSections(StringList& list) {
  list.clear();
  for (size_t i = 0; i < sections_.Count(); ++i) list.push_back(sections_[i].name);
}

void TztIniFile::ReadSectionValues(const std::string& section, StringList& list) {
  int s = sections_.Find(section);
  if (s < 0) return;
  const StringList& lines = sections_[s].lines;
  // The section's lines win over the caller's: with "a=2" and "b=5" here and "a=1" and "c=3" in
  // the list, the result is "a=2", "b=5", "c=3". A missing section leaves the list unchanged.
  StringList result = lines;
  for (const auto& old : list) {
    const std::string name = IniLineName(old);
    bool found = false;
    for (const auto& line : lines)
      if (SameText(IniLineName(line), name)) {
        found = true;
        break;
      }
    if (!found) result.push_back(old);
  }
  list = std::move(result);
}

void TztIniFile::WriteSectionValues(const std::string& section, const StringList& list) {
  for (const auto& line : list) {
    size_t eq = line.find('=');
    // A line without "=" is written as a name with an empty value: "x" becomes "x=". Keys of the
    // section that the list does not mention stay.
    std::string name = eq == std::string::npos ? line : line.substr(0, eq);
    // A line without a name is no entry (an empty key would erase the whole section).
    if (name.empty()) continue;
    WriteString(section, name, eq == std::string::npos ? std::string() : line.substr(eq + 1));
  }
}

void TztIniFile::EraseSection(const std::string& section) {
  int s = sections_.Find(section);
  if (s < 0) return;
  sections_.Erase(static_cast<size_t>(s));
  sectionCursor_ = 0;
  modified_ = true;
}

void TztIniFile::DeleteKey(const std::string& section, const std::string& key) {
  int s = -1;
  int line = FindKey(section, key, true, s);
  if (line < 0) return;
  // Goes through EraseLine because the index positions have to follow the removal.
  EraseLine(sections_[s], static_cast<size_t>(line));
  modified_ = true;
}

void TztIniFile::GetStrings(StringList& list) {
  for (size_t i = 0; i < sections_.Count(); ++i) {
    const IniSection& sec = sections_[i];
    if (sec.lines.empty()) continue;
    list.push_back("[" + sec.name + "]");
    list.insert(list.end(), sec.lines.begin(), sec.lines.end());
    // An empty line closes each section, as in the saved file.
    list.emplace_back();
  }
}

std::string TztIniFile::SaveToText() const {
  size_t total = 0;
  for (size_t i = 0; i < sections_.Count(); ++i) {
    // Six characters beside the name: two brackets, the header's CR LF and that of the closing
    // blank line. Sections without lines are counted but not written, so the total is an upper
    // bound.
    total += sections_[i].name.size() + 6;
    for (const auto& l : sections_[i].lines) total += l.size() + 2;
  }
  std::string text;
  text.reserve(total);
  for (size_t i = 0; i < sections_.Count(); ++i) {
    const IniSection& sec = sections_[i];
    // A section whose last key was deleted disappears from the file together with its header.
    if (sec.lines.empty()) continue;
    text += '[';
    text += sec.name;
    text += "]\r\n";
    for (const auto& l : sec.lines) {
      text += l;
      text += "\r\n";
    }
    text += "\r\n";
  }
  return text;
}

void TztIniFile::UpdateFile() {
  if (!modified_) return;
  if (!fileName_.empty() && !readOnly_) {
    // No handle means the file did not exist at loading. Its folder must be there before the file
    // can be created; the handle then stays open for later writes.
    if (!handle_) {
      const std::string folder = ExtractFilePath(fileName_);
      if (!folder.empty()) fs_.CreateFolder(folder);
      handle_ = fs_.Open(fileName_, IniOpenMode::Write);
    }
    if (handle_) handle_->Rewrite(SaveToText());
  }
  modified_ = false;
}

}  // namespace ky
