// Path texts: quoting, trailing backslashes, folder and file parts. Portable.
#pragma once

#include <string>
#include <string_view>

namespace ky {

// The path without surrounding double quotes (a leading quote starts a quoted text in which
// a doubled quote stands for one), with a backslash appended unless empty or already there.
std::string NormalPath(const std::string& path);

// The text after removing surrounding quotes as NormalPath does, without adding a backslash.
std::string Unquote(const std::string& text);

// The path with one trailing backslash removed.
std::string RemoveBackslash(const std::string& path);

// The folder part of a path including its trailing backslash ("C:\a\b.txt" -> "C:\a\").
std::string ExtractFilePath(const std::string& path);

// The file name part ("C:\a\b.txt" -> "b.txt").
std::string ExtractFileName(const std::string& path);

// The path with its extension replaced ("C:\a\b.exe", ".sss" -> "C:\a\b.sss"); ext may be empty.
std::string ChangeFileExt(const std::string& path, const std::string& ext);

// The engine's one ASCII comparison: equality ignoring the case of the ASCII letters only
// (other bytes compare exactly), independent of any locale. For the engine's own names:
// variables, identifiers, message and function names, paths compared as the engine does. Texts
// compared as the user's system does (its code page's letters) use SystemSameText
// (sys/textcase.h).
bool SameText(std::string_view a, std::string_view b);

// Upper-cased copy (ASCII letters only, as SameText folds them).
std::string UpperCase(const std::string& s);

}  // namespace ky
