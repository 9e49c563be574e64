// What the install actions, the install log and the rollback need from the system: files and
// folders, registry values and keys, INI files, fonts, COM servers, environment variables,
// replacement at restart and the error message. The Windows build answers through the system
// layer (WindowsInstallSystem); tests install their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sys/fileinfo.h"  // TFileStamp
#include "sys/linkdata.h"

namespace ky {

class TIniCache;

// A shell link to save: the link file and its fields.
using TShortcut = TShellLinkData;

// A chunked copy's progress (the bytes of the chunk just written; false cancels the copy) and
// the change of the bytes read before they are written (decryption).
using TCopyChunk = std::function<bool(uint32_t chunk)>;
using TCopyTransform = std::function<void(uint8_t* buffer, uint32_t count)>;

class TInstallSystem {
public:
  virtual ~TInstallSystem() = default;

  // Files and folders.
  virtual bool FileExists(const std::string& path) = 0;
  virtual bool FolderExists(const std::string& path) = 0;
  // Resets the attributes and deletes the file.
  virtual bool DeleteFile(const std::string& path) = 0;
  // Copies the whole file keeping its time and attributes; a failed copy leaves no target.
  virtual bool CopyFile(const std::string& source, const std::string& target) = 0;
  // Whether both files exist and hold the same bytes.
  virtual bool SameContent(const std::string& first, const std::string& second) = 0;
  // Renames a file (target must not exist); false, with nothing changed, when it cannot.
  virtual bool MoveFile(const std::string& source, const std::string& target) = 0;
  // Copies in chunks, reporting each and changing the bytes on the way, then gives the target
  // the source's time and attributes; a failed or cancelled copy leaves a partly written target.
  virtual bool CopyFileChunked(const std::string& source, const std::string& target, const TCopyChunk& progress,
                               const TCopyTransform& transform) = 0;
  virtual void SetAttributes(const std::string& path, uint32_t attributes) = 0;
  // A file's exact times and attributes; false when it is not there. Giving them back; false
  // when they could not all be set.
  virtual bool ReadStamp(const std::string& path, TFileStamp& stamp) = 0;
  virtual bool WriteStamp(const std::string& path, const TFileStamp& stamp) = 0;
  // Creates exactly this folder (the parent exists); true when it was created.
  virtual bool CreateSingleFolder(const std::string& path) = 0;
  // Creates the folder and every missing parent.
  virtual void CreateFolders(const std::string& path) = 0;
  // Removes the folder when it is empty.
  virtual bool RemoveEmptyFolder(const std::string& path) = 0;
  // A name that names nothing yet in folder (folder ends with a backslash).
  virtual std::string UniqueName(const std::string& folder) = 0;
  // A new empty file in folder named by the system from prefix; empty when none was made.
  virtual std::string CreateTempFile(const std::string& folder, const std::string& prefix) = 0;
  // Moves source over target at the next restart (target empty: deletes source then).
  virtual void ReplaceAtRestart(const std::string& source, const std::string& target) = 0;

  // Registry (text paths and value names as in the registry layer).
  virtual bool KeyExists(const std::string& key) = 0;
  // Creates the key (and any missing parent); true when it exists afterwards.
  virtual bool CreateKey(const std::string& key) = 0;
  virtual bool DeleteKey(const std::string& key, bool recursive) = 0;
  virtual bool ParamExists(const std::string& key, const std::string& param) = 0;
  // The names of the key's direct subkeys / of its values ("" for the default value).
  virtual std::vector<std::string> SubKeys(const std::string& key) = 0;
  virtual std::vector<std::string> ParamNames(const std::string& key) = 0;
  virtual bool DeleteParam(const std::string& key, const std::string& param) = 0;
  // The value's registry type (0 when it cannot be read) and its text: REG_SZ and
  // REG_EXPAND_SZ as stored (unexpanded), REG_BINARY as hexadecimal, REG_DWORD in decimal,
  // REG_MULTI_SZ with CR LF between the lines; empty for other types.
  virtual uint32_t ReadParamForRestore(const std::string& key, const std::string& param, std::string& text) = 0;
  // Writes a value given as text with its type (1, 2, 3, 4 or 7; other types write nothing).
  virtual bool WriteParam(const std::string& key, const std::string& param, uint32_t type,
                          const std::string& text) = 0;

  // INI files through the engine's INI cache.
  virtual std::string IniRead(const std::string& file, const std::string& section, const std::string& key,
                              const std::string& def) = 0;
  // With append the key is added at the end of the section without looking for it. False
  // when the entry could not be written.
  virtual bool IniWrite(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value, bool append) = 0;
  virtual void IniDeleteKey(const std::string& file, const std::string& section, const std::string& key) = 0;
  virtual void IniEraseSection(const std::string& file, const std::string& section) = 0;
  // Writes out and drops the cached object of the file / of every file.
  virtual void IniRelease(const std::string& file) = 0;
  virtual void IniReleaseAll() = 0;
  // Forgets the file's cached changes without writing them.
  virtual void IniDiscard(const std::string& file) = 0;
  // The sections of the file, and the keys of one section, in file order (through the cache).
  virtual std::vector<std::string> IniSections(const std::string& file) = 0;
  virtual std::vector<std::string> IniKeys(const std::string& file, const std::string& section) = 0;

  // Fonts of the session.
  virtual bool AddFont(const std::string& file) = 0;
  virtual bool RemoveFont(const std::string& file) = 0;
  virtual void BroadcastFontChange() = 0;
  // True on Windows 95/98/Me (the fonts key differs).
  virtual bool IsWin9x() = 0;

  // Saves a shell link (its folder exists); false when it could not be saved.
  virtual bool SaveShortcut(const TShortcut& link) = 0;

  // COM self-registration of a server file and its type library.
  virtual bool RegisterServer(const std::string& file) = 0;
  virtual bool UnregisterServer(const std::string& file) = 0;

  // The persistent environment: the stored (unexpanded) value of the system's or the user's
  // variable, and its change (an empty value deletes it); the notice to every window that it
  // changed.
  virtual std::string GetEnvVar(const std::string& name, bool system) = 0;
  virtual bool SetEnvVar(const std::string& name, const std::string& value, bool system) = 0;
  virtual void BroadcastEnvironmentChange() = 0;

  // An error message box with the engine's caption.
  virtual void ErrorMessage(const std::string& text) = 0;
};

// The registration of COM servers that the Windows system uses: in process, or through the
// 64-bit helper program in the 64-bit mode. The engine context connects both when it is
// built; a system whose registration is not connected raises std::logic_error when asked to
// register or unregister, so that a missing connection cannot pass for a failed server.
struct TServerRegistration {
  std::function<bool(const std::string& file)> Register;
  std::function<bool(const std::string& file)> Unregister;
};

#ifdef _WIN32
// The real system through the system layer, its INI files through `ini` (the owner's cache,
// which outlives it), its environment store the persistent one of envstore.h, its COM
// registration the one given. ErrorMessage shows its text through errorBox (the run's boxes);
// without one in a box captioned "Error".
std::unique_ptr<TInstallSystem> CreateWindowsInstallSystem(TIniCache& ini, TServerRegistration servers,
                                                           std::function<void(const std::string&)> errorBox = {});
#endif

}  // namespace ky
