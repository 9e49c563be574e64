// INI files held in memory: TztIniFile reads a whole file into a list of sections, answers
// reads and takes writes in memory, and writes the whole file back in one pass. Its own
// parser and writer; the file access goes through an IniFileSystem, so the class itself is
// portable. Lines are kept exactly as loaded or written: name "=" value.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "sys/stringlist.h"

namespace ky {

// An open INI file.
class IniFileHandle {
public:
  virtual ~IniFileHandle() = default;
  // The whole content; false when the size or the bytes cannot be read.
  virtual bool ReadAll(std::string& content) = 0;
  // Replaces the content: writes from position 0 and cuts the file after it.
  virtual bool Rewrite(const std::string& content) = 0;
};

enum class IniOpenMode {
  Read,       // read access, others may read and write, existing file only
  ReadWrite,  // read and write access, others may read, opened or created
  Write,      // write access, others may read, opened or created
};

// The file access of TztIniFile.
class IniFileSystem {
public:
  virtual ~IniFileSystem() = default;
  // The folder that takes file names given without a folder, with a trailing backslash.
  virtual std::string WindowsFolder() = 0;
  virtual bool FileExists(const std::string& file) = 0;
  virtual void CreateFolder(const std::string& folder) = 0;
  // Null when the file cannot be opened.
  virtual std::unique_ptr<IniFileHandle> Open(const std::string& file, IniOpenMode mode) = 0;
};

// C stdio files, no Windows folder (native builds and tools).
IniFileSystem& StdIniFileSystem();

// One section: its name and its lines in order. A large section also has an index of its
// lines by name (upper-cased; the first line of each name), built by TztIniFile on its first
// key look-up there and kept in step with its writes and deletions.
struct IniSection {
  std::string name;
  StringList lines;
  std::unordered_map<std::string, size_t> keyIndex;
  bool indexed = false;
};

// The sections in file order, with a search by name (ignoring case) that starts at the
// section it found last and wraps around.
class TSectionList {
public:
  size_t Count() const { return items_.size(); }
  IniSection& operator[](size_t i) { return items_[i]; }
  const IniSection& operator[](size_t i) const { return items_[i]; }
  // The index of the section, or -1; a hit becomes the remembered position.
  int Find(const std::string& name);
  size_t Add(const std::string& name);
  void Erase(size_t index);  // also resets the remembered position
  void Clear();
  int Remembered() const { return remembered_; }

private:
  std::vector<IniSection> items_;
  int remembered_ = 0;
};

// The name part of an INI line (before its first "="); empty for a line without "=".
std::string IniLineName(const std::string& line);
// The value part (after the first "="); empty for a line without "=".
std::string IniLineValue(const std::string& line);

class TztIniFile {
public:
  // Decides between two sections of equal names: true keeps the earlier one.
  using MergeCallback = std::function<bool(void* context, const std::string& name, const StringList& earlier,
                                           const StringList& later)>;

  // Loads the file (a name without folder is taken from the Windows folder). A missing file
  // loads empty; a file that cannot be opened throws EInOutError "Cannot open file <name>".
  TztIniFile(const std::string& fileName, bool readOnly, bool skipComments, bool skipNoEquals, bool trimEquals,
             bool stripQuotes, IniFileSystem& fs, MergeCallback onMerge = nullptr, void* mergeContext = nullptr);
  // Writes pending changes and closes the file.
  virtual ~TztIniFile();
  TztIniFile(const TztIniFile&) = delete;
  TztIniFile& operator=(const TztIniFile&) = delete;

  virtual std::string ReadString(const std::string& section, const std::string& key, const std::string& def);
  virtual void WriteString(const std::string& section, const std::string& key, const std::string& value);
  virtual int32_t ReadInteger(const std::string& section, const std::string& key, int32_t def);
  virtual void WriteInteger(const std::string& section, const std::string& key, int32_t value);
  virtual bool ReadBool(const std::string& section, const std::string& key, bool def);
  virtual void WriteBool(const std::string& section, const std::string& key, bool value);
  // Adds the key names of the section to list (not cleared).
  virtual void ReadSection(const std::string& section, StringList& list);
  // Replaces list by the section names in file order.
  virtual void ReadSections(StringList& list);
  // list := the section's lines, then the lines of list whose names the section lacks.
  virtual void ReadSectionValues(const std::string& section, StringList& list);
  // Writes each "name=value" line of list.
  virtual void WriteSectionValues(const std::string& section, const StringList& list);
  virtual void EraseSection(const std::string& section);
  virtual void DeleteKey(const std::string& section, const std::string& key);
  // Appends the whole file as it would be written.
  virtual void GetStrings(StringList& list);
  // Writes the file when it was modified (not for read-only objects).
  virtual void UpdateFile();

  // Replaces the content by the parsed text (the load rules, duplicates resolved). Used by
  // the constructor and by tests and fuzzing of the parser.
  void LoadFromText(const std::string& text);
  // The text UpdateFile writes: the sections that have lines, each followed by an empty line.
  std::string SaveToText() const;

  const std::string& FileName() const { return fileName_; }
  bool Modified() const { return modified_; }
  // Forgets the changes not yet written: the object is dropped without touching the file.
  void DiscardChanges() { modified_ = false; }
  bool ReadOnly() const { return readOnly_; }
  bool HasHandle() const { return handle_ != nullptr; }
  bool AppendMode = false;  // key lookups find no key: reads give the default, writes append
  const TSectionList& Sections() const { return sections_; }

private:
  // The index of the key's line in the section, or -1; creates a missing section when asked.
  int FindKey(const std::string& section, const std::string& key, bool create, int& sectionIndex);
  // The first line of the key in the section (through its index when large enough), or -1.
  int LineOf(IniSection& section, const std::string& key);
  // Adds a line at the end of the section / removes one, the index kept in step.
  void AppendLine(IniSection& section, std::string line);
  void EraseLine(IniSection& section, size_t index);
  void ResolveDuplicates();
  std::string ProcessLine(std::string line, bool& keep) const;

  std::string fileName_;
  std::unique_ptr<IniFileHandle> handle_;
  bool modified_ = false;
  TSectionList sections_;
  int sectionCursor_ = 0;
  bool readOnly_;
  MergeCallback onMerge_;
  void* mergeContext_;
  bool skipComments_, skipNoEquals_, trimEquals_, stripQuotes_;
  IniFileSystem& fs_;
};

}  // namespace ky
