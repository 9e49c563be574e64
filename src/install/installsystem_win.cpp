// The install actions' system on Windows: the system layer's files, registry, INI cache,
// fonts, shell links, environment store and restart list, and the message boxes. With the
// environment store and the uninstallation's system, the only install code that includes the
// system layer's writers (scripts/layer-check).
#include "install/installsystem.h"

#include <mutex>
#include <stdexcept>

#include "install/envstore.h"

#include "sys/faults.h"
#include "sys/environment.h"
#include "sys/filecopy.h"
#include "sys/fileinfo.h"
#include "sys/fileutils.h"
#include "sys/fonts.h"
#include "sys/inicache.h"
#include "sys/registry.h"
#include "sys/shelllink.h"
#include "sys/regkeys.h"
#include "sys/sysinfo.h"
#include "sys/win.h"
#include "ui/msgbox.h"

namespace ky {

namespace {

// Most methods hand over to a function of the system layer, often one of the same name. The ky::
// in front of such a call is required: inside the class the plain name finds the member first, and
// the method would call itself. The object's own changing state is the memory of UniqueName, which
// has its own lock.
class WindowsSystem final : public TInstallSystem {
public:
  WindowsSystem(TIniCache& ini, TServerRegistration servers, std::function<void(const std::string&)> errorBox)
      : ini_(ini), servers_(std::move(servers)), errorBox_(std::move(errorBox)) {}

  bool FileExists(const std::string& path) override { return ky::FileExists(path); }
  bool FolderExists(const std::string& path) override { return ky::FolderExists(path); }
  bool DeleteFile(const std::string& path) override { return ky::DeleteFile(path); }
  bool CopyFile(const std::string& source, const std::string& target) override {
    if (ky::CopyFile(source, target)) return true;
    ky::DeleteFile(target);  // a partly written copy must not pass for the whole file
    return false;
  }
  bool SameContent(const std::string& first, const std::string& second) override {
    // The sizes are compared first, so files of different length are told apart without loading
    // either. A negative size ends the test at once; otherwise two files that both have no size
    // could count as equal. Files of the same size are loaded whole into memory.
    const int64_t size = FileSize(first);
    if (size < 0 || size != FileSize(second)) return false;
    std::string a, b;
    return LoadFile(first, a) && LoadFile(second, b) && a == b;
  }
  bool MoveFile(const std::string& source, const std::string& target) override {
    // A file that cannot be deleted (or copied there) cannot be moved either.
    if (FaultInjected(FaultPoint::FileDelete, source) || FaultInjected(FaultPoint::FileCopy, target)) return false;
    return RenameFile(source, target);
  }
  bool CopyFileChunked(const std::string& source, const std::string& target, const TCopyChunk& progress,
                       const TCopyTransform& transform) override {
    // The lambda passes on only the chunk size and drops the two names and the 64-bit counts. An
    // empty progress must go in as an empty callback: wrapped in the lambda it would look
    // connected and throw std::bad_function_call at the first chunk. The lambda holds progress by
    // reference, so it must not be kept after this call returns. Unlike CopyFile, nothing here
    // deletes the target after a failure.
    return CopyFileWithProgress(
        source, target,
        progress ? CopyProgressCallback([&progress](const std::string&, const std::string&, uint32_t chunk, uint64_t,
                                                    uint64_t) { return progress(chunk); })
                 : CopyProgressCallback(),
        false, transform ? CopyTransformCallback(transform) : CopyTransformCallback());
  }
  void SetAttributes(const std::string& path, uint32_t attributes) override {
    SetFileAttributesA(path.c_str(), attributes);
  }
  bool ReadStamp(const std::string& path, TFileStamp& stamp) override { return ReadFileStamp(path, stamp); }
  bool WriteStamp(const std::string& path, const TFileStamp& stamp) override { return WriteFileStamp(path, stamp); }
  bool CreateSingleFolder(const std::string& path) override { return ky::CreateSingleFolder(path); }
  void CreateFolders(const std::string& path) override { ky::CreateFolder(path); }
  bool RemoveEmptyFolder(const std::string& path) override { return ky::RemoveEmptyFolder(path); }
  // Backups take one name per file. The system layer's name comes from the clock and, once
  // taken, waits for its next hundredth of a second (10 ms a file of a repair), so the first
  // name in a folder is the clock's and the later ones count on from the last one given.
  std::string UniqueName(const std::string& folder) override {
    const std::string dir = NormalPath(folder);
    // Held over the comparison and both updates. Without it two threads could count on from the
    // same last name and be given the same new one.
    std::lock_guard<std::mutex> guard(nameLock_);
    // Only one folder is remembered. For calls with folders A, A, B, A the second name is counted
    // on from the first, while the third and fourth come from the clock again. The empty test
    // covers the first call of all.
    if (!SameText(dir, nameFolder_) || lastName_.empty()) {
      nameFolder_ = dir;
      lastName_ = ky::UniqueName(dir, "", "", false);
      return lastName_;
    }
    lastName_ = NextUniqueName(dir, lastName_);
    return lastName_;
  }
  std::string CreateTempFile(const std::string& folder, const std::string& prefix) override {
    return CreateTempFileIn(folder, prefix);
  }
  void ReplaceAtRestart(const std::string& source, const std::string& target) override {
    ky::ReplaceAtRestart(source, target);
  }

  bool KeyExists(const std::string& key) override { return ky::KeyExists(key); }
  // The result of CreateRegPath is used only for its truth and is gone at the end of the
  // statement.
  bool CreateKey(const std::string& key) override { return static_cast<bool>(CreateRegPath(key)); }
  bool DeleteKey(const std::string& key, bool recursive) override { return ky::DeleteKey(key, recursive); }
  bool ParamExists(const std::string& key, const std::string& param) override { return ky::ParamExists(key, param); }
  bool DeleteParam(const std::string& key, const std::string& param) override { return ky::DeleteParam(key, param); }
  std::vector<std::string> SubKeys(const std::string& key) override {
    std::vector<std::string> list;
    // Only the list is passed on, so an empty one does not tell a key without subkeys from a key
    // that is missing.
    ListSubKeys(key, list);
    return list;
  }
  std::vector<std::string> ParamNames(const std::string& key) override {
    std::vector<std::string> list;
    ListParams(key, list);
    return list;
  }
  uint32_t ReadParamForRestore(const std::string& key, const std::string& param, std::string& text) override {
    const uint32_t type = GetParamType(key, param);
    // The type, read first, chooses the reader. A REG_EXPAND_SZ value must come back as stored: if
    // "%SystemRoot%\a" were saved as "C:\Windows\a", writing it back through WriteParam would lose
    // the variable for good. The other types go through ReadParam with an empty default.
    text = type == kRegExpandSz ? ReadParamString(key, param, "", false) : ReadParam(key, param, "");
    return type;
  }
  bool WriteParam(const std::string& key, const std::string& param, uint32_t type, const std::string& text) override {
    return ky::WriteParam(key, param, type, text);
  }

  std::string IniRead(const std::string& file, const std::string& section, const std::string& key,
                      const std::string& def) override {
    return ini_.ReadString(file, section, key, def);
  }
  bool IniWrite(const std::string& file, const std::string& section, const std::string& key,
                const std::string& value, bool append) override {
    // Appending a key that the section already has leaves two entries of that name, so append
    // suits only keys known to be new. WriteString is the choice when the key may exist.
    return append ? ini_.AppendString(file, section, key, value) : ini_.WriteString(file, section, key, value);
  }
  void IniDeleteKey(const std::string& file, const std::string& section, const std::string& key) override {
    ini_.DeleteKey(file, section, key);
  }
  void IniEraseSection(const std::string& file, const std::string& section) override {
    ini_.EraseSection(file, section);
  }
  void IniRelease(const std::string& file) override { ini_.Release(file); }
  void IniReleaseAll() override { ini_.ReleaseAll(); }
  void IniDiscard(const std::string& file) override { ini_.Discard(file); }
  std::vector<std::string> IniSections(const std::string& file) override {
    StringList list;
    ini_.ReadSections(file, list);
    return list;
  }
  std::vector<std::string> IniKeys(const std::string& file, const std::string& section) override {
    StringList list;
    ini_.ReadKeys(file, section, list);
    return list;
  }

  bool AddFont(const std::string& file) override { return AddFontFile(file); }
  bool RemoveFont(const std::string& file) override { return RemoveFontFile(file); }
  void BroadcastFontChange() override { ky::BroadcastFontChange(); }
  bool IsWin9x() override { return ky::IsWin9x(); }

  bool SaveShortcut(const TShortcut& link) override {
    TztShellLink shell;
    // Assigns through a reference to the base part, so the link's fields are replaced and whatever
    // TztShellLink adds stays as constructed. A cast without the & would fill a temporary copy and
    // leave shell unchanged.
    static_cast<TShellLinkData&>(shell) = link;
    return shell.SaveAs(link.LinkFile);
  }

  bool RegisterServer(const std::string& file) override {
    // Tested before the call because an empty std::function would throw std::bad_function_call,
    // which does not say what is missing.
    if (!servers_.Register) throw std::logic_error("The server registration is not connected.");
    return servers_.Register(file);
  }
  bool UnregisterServer(const std::string& file) override {
    // Tested apart from Register, since either callback can be connected without the other.
    if (!servers_.Unregister) throw std::logic_error("The server unregistration is not connected.");
    return servers_.Unregister(file);
  }

  // The last argument keeps the value unexpanded. A Path of "%SystemRoot%;C:\b" that is read,
  // extended and given to SetEnvVar thus keeps its variable.
  std::string GetEnvVar(const std::string& name, bool system) override { return ky::GetEnvVar(name, system, false); }
  bool SetEnvVar(const std::string& name, const std::string& value, bool system) override {
    return ky::SetEnvVar(name, value, system);
  }
  void BroadcastEnvironmentChange() override { ky::BroadcastEnvironmentChange(); }

  void ErrorMessage(const std::string& text) override {
    // The factory's default for errorBox is an empty function, so this test decides between the
    // run's box and a plain one without an owner window.
    if (errorBox_)
      errorBox_(text);
    else
      ErrorBoxWithCaption(nullptr, "Error", text);
  }

private:
  // Held by reference and not owned: the cache must outlive this object, and changes made through
  // it are seen by its other users.
  TIniCache& ini_;
  // A copy taken at construction. Callbacks connected later in the caller's own structure do not
  // reach this object.
  TServerRegistration servers_;
  std::function<void(const std::string&)> errorBox_;
  // Guards nameFolder_ and lastName_ only; the other methods take no lock here.
  std::mutex nameLock_;
  // These belong together: lastName_ is the last name given in nameFolder_, and both are empty
  // until the first call of UniqueName.
  std::string nameFolder_, lastName_;
};

}  // namespace

// The caller owns the result and sees it only through the interface, as the class is local to this
// file. The callbacks are taken by value and moved on into the object.
std::unique_ptr<TInstallSystem> CreateWindowsInstallSystem(TIniCache& ini, TServerRegistration servers,
                                                           std::function<void(const std::string&)> errorBox) {
  return std::make_unique<WindowsSystem>(ini, std::move(servers), std::move(errorBox));
}

}  // namespace ky
