// An in-memory machine for the install-action tests: files and folders, registry keys and
// values, INI files (the real TztIniFile over the in-memory files), fonts, COM servers,
// environment variables, the restart list and the messages shown. Paths compare ignoring
// case. Chosen deletes and copies can be made to fail.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "install/installsystem.h"
#include "sys/inifile.h"
#include "sys/paths.h"

namespace ky::test {

// Plays the machine for install actions, so that a test can run them and compare what is left. The
// files, folders, registry and environment live in the one State s, and a copy taken earlier can
// be compared with it by ==. Lookups go through upper-cased keys, so a test that reaches into s
// directly must use them too. The class is also the file system of its own TztIniFile objects:
// they are cached in ini_ and come back through Open and Handle to s.files. Effects outside the
// state, such as font or server calls, are only logged.
class FakeSystem : public TInstallSystem, public IniFileSystem {
public:
  // Type 0 is also what ReadParamForRestore answers for a missing value.
  struct Value {
    uint32_t type = 0;
    std::string text;
    bool operator==(const Value&) const = default;
  };
  // Everything that makes up the machine's state, comparable as a whole.
  struct State {
    std::map<std::string, std::string> files;  // upper-cased path -> content
    std::set<std::string> folders;             // upper-cased, no trailing backslash
    std::map<std::string, std::map<std::string, Value>> registry;  // upper key -> upper name -> value
    std::map<std::string, std::string> environment;                // "S:" / "U:" + upper name -> value
    bool operator==(const State&) const = default;
  };

  FakeSystem() {
    // The roots exist from the start, so creating the first key below one does not make the root
    // itself show up as a change of state.
    for (const char* root : {"HKLM", "HKCU"}) s.registry[root];
  }
  // The INI objects hold a reference to this object and reach the files through Open, so they are
  // dropped while everything is still in place.
  ~FakeSystem() override { IniReleaseAll(); }

  State s;
  // Entries must have the form that U gives, or they never match. failDelete also stops a move
  // away from the path, and failCopy a move to it.
  std::set<std::string> failDelete, failCopy, failCreateKey;  // upper-cased paths
  bool failShortcut = false;  // SaveShortcut fails
  std::map<std::string, TFileStamp> stamps;  // upper-cased path -> times and attributes
  // Several methods write to the one list calls, so a test can also check the order between them.
  std::vector<std::string> messages, calls, restarts;

  static std::string U(const std::string& p) { return UpperCase(RemoveBackslash(p)); }

  // Test set-up.
  void AddFolder(const std::string& path) {
    std::string p = U(path);
    // Adds the folder and its parents: C:\A\B gives C:\A\B, C:\A and C:, where no backslash is
    // left and the loop ends. An empty path adds nothing.
    while (p.size() >= 2) {
      s.folders.insert(p);
      const size_t slash = p.find_last_of('\\');
      if (slash == std::string::npos) break;
      p = p.substr(0, slash);
    }
  }
  void AddFile(const std::string& path, const std::string& content) {
    // The parents must be there, because copying, moving and opening a file check for its folder.
    AddFolder(ExtractFilePath(path));
    s.files[U(path)] = content;
  }
  std::string Content(const std::string& path) const {
    auto it = s.files.find(U(path));
    // The marker keeps a missing file apart from an empty one.
    return it == s.files.end() ? "<missing>" : it->second;
  }
  void SetValue(const std::string& key, const std::string& name, uint32_t type, const std::string& text) {
    CreateKey(key);
    s.registry[U(key)][UpperCase(name)] = {type, text};
  }

  // TInstallSystem: files and folders.
  bool FileExists(const std::string& path) override { return s.files.count(U(path)) != 0; }
  bool FolderExists(const std::string& path) override { return s.folders.count(U(path)) != 0; }
  bool DeleteFile(const std::string& path) override {
    // A missing file is a failure too, not a silent success.
    if (failDelete.count(U(path)) || !s.files.count(U(path))) return false;
    s.files.erase(U(path));
    return true;
  }
  bool SameContent(const std::string& first, const std::string& second) override {
    // Both counts come first because [] on a map would insert an empty file and so change the
    // state being compared.
    return s.files.count(U(first)) && s.files.count(U(second)) && s.files[U(first)] == s.files[U(second)];
  }
  // A rename: what cannot be deleted or copied there cannot be moved either.
  bool MoveFile(const std::string& source, const std::string& target) override {
    // Unlike CopyFile, a move does not replace an existing target. The checks all come before the
    // first change, so a refused move leaves the state as it was.
    if (failDelete.count(U(source)) || failCopy.count(U(target)) || !s.files.count(U(source)) ||
        s.files.count(U(target)) || !FolderExists(ExtractFilePath(target)))
      return false;
    s.files[U(target)] = s.files[U(source)];
    s.files.erase(U(source));
    return true;
  }
  bool CopyFile(const std::string& source, const std::string& target) override {
    // An existing target is overwritten, but its folder must already exist.
    if (failCopy.count(U(target)) || !s.files.count(U(source)) || !FolderExists(ExtractFilePath(target)))
      return false;
    s.files[U(target)] = s.files[U(source)];
    return true;
  }
  // Handles the file as a single chunk. The transform changes the copied bytes in place in the
  // target, and progress is then called once with the full size. If progress returns false the
  // result is false, but the target stays for the caller to deal with.
  bool CopyFileChunked(const std::string& source, const std::string& target, const TCopyChunk& progress,
                       const TCopyTransform& transform) override {
    if (!CopyFile(source, target)) return false;
    std::string& bytes = s.files[U(target)];
    if (transform) transform(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    return !progress || progress(static_cast<uint32_t>(bytes.size()));
  }
  void SetAttributes(const std::string& path, uint32_t attributes) override {
    // Only logged, with the path as the caller spelled it; the stamps do not change.
    calls.push_back("attributes:" + path + "=" + std::to_string(attributes));
  }
  // Times and attributes are kept beside the state, for the files that were given some.
  bool ReadStamp(const std::string& path, TFileStamp& stamp) override {
    if (!FileExists(path)) return false;
    auto it = stamps.find(U(path));
    // A file that was given no stamp still succeeds, with a default one.
    stamp = it == stamps.end() ? TFileStamp{} : it->second;
    return true;
  }
  bool WriteStamp(const std::string& path, const TFileStamp& stamp) override {
    if (!FileExists(path)) return false;
    stamps[U(path)] = stamp;
    calls.push_back("stamp:" + path);
    return true;
  }
  bool CreateSingleFolder(const std::string& path) override {
    const std::string p = U(path);
    // Creates one level only: an existing folder or a missing parent is a failure, while
    // CreateFolders adds the parents as well.
    if (s.folders.count(p) || !FolderExists(ExtractFilePath(p))) return false;
    s.folders.insert(p);
    return true;
  }
  void CreateFolders(const std::string& path) override { AddFolder(path); }
  bool RemoveEmptyFolder(const std::string& path) override {
    // The added backslash keeps C:\AB\x from counting as content of C:\A.
    const std::string p = U(path), prefix = p + "\\";
    if (!s.folders.count(p)) return false;
    for (const auto& [f, c] : s.files)
      if (f.rfind(prefix, 0) == 0) return false;
    for (const auto& f : s.folders)
      if (f.rfind(prefix, 0) == 0) return false;
    s.folders.erase(p);
    return true;
  }
  std::string UniqueName(const std::string& folder) override {
    std::string name;
    // The name is joined directly to the folder, so the folder must end in a backslash. No file is
    // created, but the counter moves on, so two calls in a row still give different names.
    do name = "BAK" + std::to_string(++counter_);
    while (FileExists(folder + name));
    return name;
  }
  std::string CreateTempFile(const std::string& folder, const std::string& prefix) override {
    if (!FolderExists(folder)) return std::string();
    std::string name;
    do name = NormalPath(folder) + prefix + std::to_string(++counter_) + ".tmp";
    while (FileExists(name));
    // Here the empty file is created at once, which takes the name and becomes part of the state.
    s.files[U(name)] = "";
    return name;
  }
  void ReplaceAtRestart(const std::string& source, const std::string& target) override {
    // Only noted as source>target; the files stay as they are until a test looks at the list.
    restarts.push_back(source + ">" + target);
  }

  // Registry.
  bool KeyExists(const std::string& key) override { return s.registry.count(U(key)) != 0; }
  bool CreateKey(const std::string& key) override {
    std::string k = U(key);
    // Tested for the full key asked for, before any parent is added. A listed parent does not stop
    // the creation of a key below it.
    if (failCreateKey.count(k)) return false;
    // Works upwards until a key exists: HKCU\A\B adds HKCU\A\B, then HKCU\A, and stops at HKCU.
    // SubKeys relies on these parents being present.
    while (!k.empty() && !s.registry.count(k)) {
      s.registry[k];
      const size_t slash = k.find_last_of('\\');
      if (slash == std::string::npos) break;
      k = k.substr(0, slash);
    }
    return true;
  }
  bool DeleteKey(const std::string& key, bool recursive) override {
    const std::string k = U(key), prefix = k + "\\";
    if (!s.registry.count(k)) return false;
    for (auto it = s.registry.begin(); it != s.registry.end();) {
      if (it->first.rfind(prefix, 0) == 0) {
        // Without recursive nothing has been erased at this point, so a refused delete leaves the
        // whole tree intact.
        if (!recursive) return false;
        // erase returns the next element; the erased iterator must not be advanced.
        it = s.registry.erase(it);
      } else {
        ++it;
      }
    }
    s.registry.erase(k);
    return true;
  }
  bool ParamExists(const std::string& key, const std::string& param) override {
    auto it = s.registry.find(U(key));
    return it != s.registry.end() && it->second.count(UpperCase(param)) != 0;
  }
  // Gives direct children only, in upper case: with HKCU\A\B and HKCU\A\B\C present, HKCU\A yields
  // just B, because the second name has another backslash after the prefix.
  std::vector<std::string> SubKeys(const std::string& key) override {
    std::vector<std::string> list;
    const std::string prefix = U(key) + "\\";
    for (const auto& [k, values] : s.registry)
      if (k.rfind(prefix, 0) == 0 && k.find('\\', prefix.size()) == std::string::npos)
        list.push_back(k.substr(prefix.size()));
    return list;
  }
  std::vector<std::string> ParamNames(const std::string& key) override {
    std::vector<std::string> list;
    auto it = s.registry.find(U(key));
    if (it != s.registry.end())
      for (const auto& [name, value] : it->second) list.push_back(name);
    return list;
  }
  bool DeleteParam(const std::string& key, const std::string& param) override {
    auto it = s.registry.find(U(key));
    return it != s.registry.end() && it->second.erase(UpperCase(param)) != 0;
  }
  uint32_t ReadParamForRestore(const std::string& key, const std::string& param, std::string& text) override {
    text.clear();
    // Type 0 tells the caller there was no value. The test also keeps the lookup below from
    // inserting one.
    if (!ParamExists(key, param)) return 0;
    const Value& v = s.registry[U(key)][UpperCase(param)];
    text = v.text;
    return v.type;
  }
  bool WriteParam(const std::string& key, const std::string& param, uint32_t type, const std::string& text) override {
    // Accepts the string, expandable string, binary, DWORD and multi-string types. Type 0 is
    // refused, so a value that was missing before must be restored by deleting it, not by writing
    // it back.
    if (type != 1 && type != 2 && type != 3 && type != 4 && type != 7) return false;
    SetValue(key, param, type, text);
    return true;
  }

  // INI files: one TztIniFile per upper-cased name over the in-memory files.
  std::string IniRead(const std::string& file, const std::string& section, const std::string& key,
                      const std::string& def) override {
    // Even a read puts the file into the cache, so IniCached is true afterwards.
    return Ini(file).ReadString(section, key, def);
  }
  bool IniWrite(const std::string& file, const std::string& section, const std::string& key,
                const std::string& value, bool append) override {
    TztIniFile& ini = Ini(file);
    // The object is shared by later calls, so append mode is set for this one write and taken back
    // at once.
    ini.AppendMode = append;
    ini.WriteString(section, key, value);
    ini.AppendMode = false;
    return true;
  }
  void IniDeleteKey(const std::string& file, const std::string& section, const std::string& key) override {
    Ini(file).DeleteKey(section, key);
  }
  void IniEraseSection(const std::string& file, const std::string& section) override {
    Ini(file).EraseSection(section);
  }
  // The next access builds a new object over the in-memory file.
  void IniRelease(const std::string& file) override { ini_.erase(UpperCase(file)); }
  void IniReleaseAll() override { ini_.clear(); }
  void IniDiscard(const std::string& file) override {
    auto it = ini_.find(UpperCase(file));
    // Looks in the cache directly, because Ini would create an object just to throw it away.
    if (it == ini_.end()) return;
    // Must come before the erase, so that the object goes away without its pending changes.
    it->second->DiscardChanges();
    ini_.erase(it);
  }
  std::vector<std::string> IniSections(const std::string& file) override {
    StringList list;
    Ini(file).ReadSections(list);
    return list;
  }
  std::vector<std::string> IniKeys(const std::string& file, const std::string& section) override {
    StringList list;
    Ini(file).ReadSection(section, list);
    return list;
  }
  bool IniCached(const std::string& file) const { return ini_.count(UpperCase(file)) != 0; }

  // Fonts, servers, environment, messages.
  bool AddFont(const std::string& file) override { return Call("addfont", file); }
  bool RemoveFont(const std::string& file) override { return Call("removefont", file); }
  void BroadcastFontChange() override { calls.push_back("fontchange"); }
  bool IsWin9x() override { return win9x; }
  // A link is a file holding "link:" and its target.
  bool SaveShortcut(const TShortcut& link) override {
    if (failShortcut) return false;
    // Content can then show where a link points. The folder of the link is not checked.
    s.files[U(link.LinkFile)] = "link:" + link.Path;
    return true;
  }
  bool RegisterServer(const std::string& file) override { return Call("register", file); }
  bool UnregisterServer(const std::string& file) override { return Call("unregister", file); }
  std::string GetEnvVar(const std::string& name, bool system) override {
    auto it = s.environment.find(std::string(system ? "S:" : "U:") + UpperCase(name));
    return it == s.environment.end() ? std::string() : it->second;
  }
  void BroadcastEnvironmentChange() override { calls.push_back("environmentchange"); }
  bool SetEnvVar(const std::string& name, const std::string& value, bool system) override {
    const std::string k = std::string(system ? "S:" : "U:") + UpperCase(name);
    // An empty value removes the variable, so a variable set and then cleared leaves the state
    // equal to the one before. User and system variables of the same name stay separate through
    // the prefix.
    if (value.empty())
      s.environment.erase(k);
    else
      s.environment[k] = value;
    return true;
  }
  void ErrorMessage(const std::string& text) override { messages.push_back(text); }
  bool win9x = false;

  // IniFileSystem over the in-memory files.
  std::string WindowsFolder() override { return "C:\\WINDOWS\\"; }
  void CreateFolder(const std::string& folder) override { AddFolder(folder); }
  std::unique_ptr<IniFileHandle> Open(const std::string& file, IniOpenMode mode) override {
    // Reading needs an existing file and gives null without one. The other modes create it empty,
    // but not its folder.
    if (mode == IniOpenMode::Read && !FileExists(file)) return nullptr;
    if (!FolderExists(ExtractFilePath(file))) return nullptr;
    if (!FileExists(file)) s.files[U(file)] = "";
    return std::make_unique<Handle>(*this, U(file));
  }

private:
  // Keeps the key rather than the content, so each call works on the file as it is at that moment.
  struct Handle : IniFileHandle {
    Handle(FakeSystem& fs, std::string key) : fs(fs), key(std::move(key)) {}
    bool ReadAll(std::string& content) override {
      content = fs.s.files[key];
      return true;
    }
    bool Rewrite(const std::string& content) override {
      fs.s.files[key] = content;
      return true;
    }
    FakeSystem& fs;
    std::string key;
  };

  bool Call(const char* what, const std::string& file) {
    calls.push_back(std::string(what) + ":" + file);
    return true;
  }
  // Creates the object on first use and returns the same one afterwards. The reference is good
  // only until the file is released or discarded. Passing *this makes the object use the in-memory
  // files.
  TztIniFile& Ini(const std::string& file) {
    auto& slot = ini_[UpperCase(file)];
    if (!slot) slot = std::make_unique<TztIniFile>(file, false, true, true, true, false, *this);
    return *slot;
  }

  // Shared by UniqueName and CreateTempFile and never set back, so a number is not used twice.
  int counter_ = 0;
  std::map<std::string, std::unique_ptr<TztIniFile>> ini_;
};

}  // namespace ky::test
