// Type libraries for the registration tests: written at run time with the system's type
// library writer, as a file or as the "TYPELIB" resource of a copy of an executable image.
#pragma once

#include <string>

#include "sys/fileinfo.h"
#include "sys/win.h"

#include <oleauto.h>

namespace ky::test {

inline std::wstring WideText(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                              static_cast<int>(wide.size()));
  wide.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return wide;
}

// A type library version 1.0, locale 0, with the given GUID and help file name (none when
// empty), written to `file`.
inline bool MakeTypeLibrary(const std::string& file, const GUID& guid, const std::string& helpFile,
                            SYSKIND kind = SYS_WIN32) {
  ICreateTypeLib2* lib = nullptr;
  std::wstring path = WideText(file);
  if (FAILED(CreateTypeLib2(kind, path.c_str(), &lib))) return false;
  std::wstring name = L"KyTestLibrary";
  std::wstring help = WideText(helpFile);
  bool ok = SUCCEEDED(lib->SetGuid(guid)) && SUCCEEDED(lib->SetVersion(1, 0)) && SUCCEEDED(lib->SetLcid(0)) &&
            SUCCEEDED(lib->SetName(name.data())) &&
            (helpFile.empty() || SUCCEEDED(lib->SetHelpFileName(help.data()))) && SUCCEEDED(lib->SaveAllChanges());
  lib->Release();
  return ok;
}

// Stores the type library file `tlb` as the resource TYPELIB 1 of the image `image`.
inline bool EmbedTypeLibrary(const std::string& image, const std::string& tlb) {
  std::string data;
  if (!LoadFile(tlb, data) || data.empty()) return false;
  HANDLE update = BeginUpdateResourceA(image.c_str(), FALSE);
  if (!update) return false;
  bool ok = UpdateResourceA(update, "TYPELIB", MAKEINTRESOURCEA(1), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                            data.data(), static_cast<DWORD>(data.size())) != FALSE;
  return EndUpdateResourceA(update, !ok) != FALSE && ok;
}

// "TypeLib\{...}" below HKEY_CLASSES_ROOT for the GUID.
inline std::string TypeLibKey(const GUID& guid) {
  wchar_t text[64] = {};
  StringFromGUID2(guid, text, 64);
  std::string key = "TypeLib\\";
  for (const wchar_t* p = text; *p; ++p) key += static_cast<char>(*p);
  return key;
}

}  // namespace ky::test
