/*
 * Writes a link file by filling the shell's link object and letting it save itself. Save first
 * strips quotes from its text fields, then creates the object, sets its properties, and asks the
 * same object for the interface that writes files. The shell is told of the change only after the
 * file is written.
 */
#include "sys/shelllink.h"

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "sys/faults.h"
#include "sys/fileutils.h"
#include "sys/handles.h"

namespace ky {

namespace {

// The text between a first pair of double quotes when it starts with one.
std::string WithoutQuotes(const std::string& s) {
  // Text after the closing quote is dropped: "C:\A b" /x gives C:\A b. Without a closing quote
  // only the opening one goes.
  if (s.empty() || s[0] != '"') return s;
  size_t close = s.find('"', 1);
  return close == std::string::npos ? s.substr(1) : s.substr(1, close - 1);
}

std::wstring Wide(const std::string& s) {
  int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
  if (n <= 0) return std::wstring();
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, w.data(), n);
  // The length -1 made n count the terminating null, which is cut off here.
  w.resize(static_cast<size_t>(n - 1));
  return w;
}

}  // namespace

bool TztShellLink::SaveAs(const std::string& linkFile) {
  LinkFile = linkFile;
  return Save();
}

bool TztShellLink::Save() {
  // The fields themselves are changed and stay so after the call. Arguments is left alone, since
  // quotes there can be part of the command line.
  LinkFile = WithoutQuotes(LinkFile);
  Path = WithoutQuotes(Path);
  WorkingDirectory = WithoutQuotes(WorkingDirectory);
  Description = WithoutQuotes(Description);
  IconLocation = WithoutQuotes(IconLocation);
  if (FaultInjected(FaultPoint::ShellLinkSave, LinkFile)) return false;

  const ComScope com;  // before the interfaces, which it outlives
  ComPtr<IShellLinkA> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.out())))
    return false;
  // 1 is minimised, 2 maximised, and every other value normal.
  const int show = ShowCmd == 1 ? SW_SHOWMINNOACTIVE : (ShowCmd == 2 ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
  if (FAILED(link->SetPath(Path.c_str())) || FAILED(link->SetArguments(Arguments.c_str())) ||
      FAILED(link->SetWorkingDirectory(WorkingDirectory.c_str())) || FAILED(link->SetShowCmd(show)) ||
      FAILED(link->SetHotkey(HotKey)) || FAILED(link->SetDescription(Description.c_str())) ||
      FAILED(link->SetIconLocation(IconLocation.c_str(), IconIndex)))
    return false;
  ComPtr<IPersistFile> file;
  if (FAILED(link->QueryInterface(IID_IPersistFile, file.out()))) return false;
  // IPersistFile takes a wide path even though the link interface used here is the 8-bit one.
  const std::wstring wide = Wide(LinkFile);
  if (FAILED(file->Save(wide.c_str(), FALSE))) return false;
  SHChangeNotify(SHCNE_UPDATEITEM, SHCNF_PATHA | SHCNF_FLUSH, LinkFile.c_str(), nullptr);
  if (!IconLocation.empty() && FileExists(IconLocation))
    SHChangeNotify(SHCNE_UPDATEITEM, SHCNF_PATHA | SHCNF_FLUSH, IconLocation.c_str(), nullptr);
  return true;
}

}  // namespace ky
