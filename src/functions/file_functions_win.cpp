// Files and folders.
#include "functions/families.h"
#include "sys/datetime.h"
#include "sys/filecopy.h"
#include "sys/fileinfo.h"
#include "sys/fileutils.h"

namespace ky::builtins {

void FileVersion(TkyCall& c) {
  std::string version;
  c.Result = GetFileVersionText(c.Text(0), version) ? version : "0";
}

// A missing file has the day count 0, which is written "12/30/1899 00:00:00".
void FileDate(TkyCall& c) { c.Result = DateTimeText(ky::FileDate(c.Text(0))); }

void FileExists(TkyCall& c) { c.SetBool(ky::FileExists(c.Text(0))); }

void FolderExists(TkyCall& c) { c.SetBool(ky::FolderExists(c.Text(0))); }

void CreateFolder(TkyCall& c) { ky::CreateFolder(c.Text(0)); }

void FileSize(TkyCall& c) { c.SetInt(ky::FileSize(c.Text(0))); }

void ShortFileName(TkyCall& c) { c.Result = ky::ShortFileName(c.Text(0)); }

void RenameFile(TkyCall& c) { c.SetBool(ky::RenameFile(c.Text(0), c.Text(1))); }

void CopyFile(TkyCall& c) { c.SetBool(ky::CopyFile(c.Text(0), c.Text(1))); }

void DeleteFile(TkyCall& c) { c.SetBool(ky::DeleteFile(c.Text(0))); }

// A folder that cannot be removed raises its error, which leaves the evaluation.
void ClearFolder(TkyCall& c) { c.SetBool(ky::ClearFolder(c.Text(0), c.Text(1), c.Bool(2), c.Bool(3))); }

void LoadFile(TkyCall& c) {
  std::string content;
  if (ky::LoadFile(c.Text(0), content)) c.Result = std::move(content);
}

void SaveFile(TkyCall& c) { ky::SaveFile(c.Text(0), c.Text(1)); }

}  // namespace ky::builtins
