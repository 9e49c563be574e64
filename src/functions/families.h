// The handlers of the built-in functions, by family. builtins.cpp puts them in their order.
// The families of files, registry and system exist in the Windows build only.
#pragma once

#include "functions/call.h"

namespace ky::builtins {

// Messages and parameter blocks (state_functions.cpp).
void SendMessage(TkyCall& c);
void GetParam(TkyCall& c);
void SetParam(TkyCall& c);
void AddParam(TkyCall& c);
void GetParamCount(TkyCall& c);
void SetParamCount(TkyCall& c);
void CreateParams(TkyCall& c);
void CreateParamsBlock(TkyCall& c);
void DestroyParamsBlock(TkyCall& c);

// Installation state (state_functions.cpp).
void ActiveInstallType(TkyCall& c);
void IsActiveInstallTypeCustom(TkyCall& c);
void FeatureEnabled(TkyCall& c);
void ComponentEnabled(TkyCall& c);
void AbortInstall(TkyCall& c);
void SuspendInstall(TkyCall& c);
void ResumeInstall(TkyCall& c);
void SetLanguage(TkyCall& c);
void SetInstallType(TkyCall& c);
void SetPassword(TkyCall& c);
void LogOperation(TkyCall& c);
void GetDstFileNameByID(TkyCall& c);
void CallDLL(TkyCall& c);

// Variables (list_functions.cpp).
void GetVar(TkyCall& c);
void SetVar(TkyCall& c);
void ParseText(TkyCall& c);
void Iif(TkyCall& c);
void Include(TkyCall& c);
void Exclude(TkyCall& c);

// Line lists (list_functions.cpp).
void GetListCount(TkyCall& c);
void GetListStr(TkyCall& c);
void SetListStr(TkyCall& c);
void InsertListStr(TkyCall& c);
void AddListStr(TkyCall& c);
void DeleteListStr(TkyCall& c);
void FindListStr(TkyCall& c);

// Strings, versions, dates and numbers (text_functions.cpp).
void SubStr(TkyCall& c);
void FindSubStr(TkyCall& c);
void Length(TkyCall& c);
void CompareText(TkyCall& c);
void ReplaceStr(TkyCall& c);
void CompareVersion(TkyCall& c);
void CompareDate(TkyCall& c);
void Round(TkyCall& c);

// Path texts (text_functions.cpp).
void FilePath(TkyCall& c);
void FileName(TkyCall& c);
void NormalPath(TkyCall& c);
void RemoveBackslash(TkyCall& c);

// Files and folders (file_functions_win.cpp).
void FileVersion(TkyCall& c);
void FileDate(TkyCall& c);
void FileExists(TkyCall& c);
void FolderExists(TkyCall& c);
void CreateFolder(TkyCall& c);
void FileSize(TkyCall& c);
void ShortFileName(TkyCall& c);
void RenameFile(TkyCall& c);
void CopyFile(TkyCall& c);
void DeleteFile(TkyCall& c);
void ClearFolder(TkyCall& c);
void LoadFile(TkyCall& c);
void SaveFile(TkyCall& c);

// Registry (registry_functions_win.cpp).
void RegKeyExists(TkyCall& c);
void RegParamExists(TkyCall& c);
void GetRegParam(TkyCall& c);
void SetRegParam(TkyCall& c);
void DeleteRegKey(TkyCall& c);
void DeleteRegParam(TkyCall& c);

// System (system_functions_win.cpp).
void Execute(TkyCall& c);
void NETFrameworkInstalled(TkyCall& c);
void NETFrameworkVersionInstalled(TkyCall& c);
void WindowExists(TkyCall& c);
void MutexExists(TkyCall& c);
void MessageBox(TkyCall& c);

}  // namespace ky::builtins
