// Test helper: the fields of a link file read back through the shell's link object.
#pragma once

#include <gtest/gtest.h>

#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>

#include "sys/fileinfo.h"
#include "sys/handles.h"

namespace ky::test {

struct LinkFields {
  std::string path, arguments, workDir, description, iconFile;
  int iconIndex = 0, show = 0;
  WORD hotKey = 0;
};

inline LinkFields ReadLink(const std::string& file) {
  LinkFields f;
  const ComScope com;  // this thread's COM, as every user of COM holds it
  ComPtr<IShellLinkA> link;
  const bool created = SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA, link.out()));
  EXPECT_TRUE(created);
  if (!created) return f;
  ComPtr<IPersistFile> persist;
  EXPECT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, persist.out())));
  std::wstring wide(file.begin(), file.end());
  EXPECT_TRUE(SUCCEEDED(persist->Load(wide.c_str(), STGM_READ)));
  char buf[MAX_PATH * 2];
  if (SUCCEEDED(link->GetPath(buf, sizeof buf, nullptr, SLGP_RAWPATH))) f.path = buf;
  if (SUCCEEDED(link->GetArguments(buf, sizeof buf))) f.arguments = buf;
  if (SUCCEEDED(link->GetWorkingDirectory(buf, sizeof buf))) f.workDir = buf;
  if (SUCCEEDED(link->GetDescription(buf, sizeof buf))) f.description = buf;
  if (SUCCEEDED(link->GetIconLocation(buf, sizeof buf, &f.iconIndex))) f.iconFile = buf;
  link->GetHotkey(&f.hotKey);
  // Wine's link object reads every show command back as 1: take it from the file's header
  // (the 32-bit ShowCommand field at offset 0x3C).
  std::string raw;
  EXPECT_TRUE(LoadFile(file, raw));
  if (raw.size() >= 0x40) f.show = static_cast<unsigned char>(raw[0x3C]) | static_cast<unsigned char>(raw[0x3D]) << 8;
  return f;
}

}  // namespace ky::test
