// Path lists of environment variables (PATH and the like) and the start-up batch file that
// holds the environment on Windows 95/98/Me. Text only: the short names come from the caller.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ky {

// The short (8.3) form of a folder; the folder itself when it has none.
using TShortNameOf = std::function<std::string(const std::string&)>;

// The list split at ";", each piece trimmed, empty pieces dropped, and a piece dropped when it
// or its short form equals (ignoring case) a piece already kept or that piece's short form;
// with shortForm the short forms are kept instead of the pieces. Joined with ";". Never
// shortened otherwise, whatever its length.
std::string NormalizePathList(const std::string& list, bool shortForm, const TShortNameOf& shortName);

// The pieces of `value` (normalised) that `old` does not have yet, joined with ";": what
// extending `old` by `value` adds.
std::string AddedPathPieces(const std::string& old, const std::string& value, bool shortForm,
                            const TShortNameOf& shortName);

// The new text of a start-up batch file that sets `name` to `value` (an empty value removes
// it): every line "SET name=..." (any case, blanks around the name ignored) replaced by
// "SET name=value" or left out; "SET name=value" appended when no line set it. The other lines
// are kept unchanged; every line ends with CR LF.
std::string RewriteBatchEnvironment(const std::string& oldText, const std::string& name, const std::string& value);

}  // namespace ky
