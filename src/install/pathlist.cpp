/*
 * Edits semicolon-separated folder lists and the text of a start-up batch file, purely on strings.
 * The list functions cut their input with Pieces, remember the folders met so far in a TPathSet
 * and join what they keep, so order is preserved and the first spelling of a folder wins. Short
 * names come from the caller's callback, which may be empty. The batch rewrite goes line by line
 * and shares only Trim with the lists.
 */
#include "install/pathlist.h"

#include "sys/paths.h"

namespace ky {

namespace {

// Every byte up to the space counts as blank, so tabs go too; the unsigned cast keeps bytes from
// 0x80 up from comparing as negative and being cut.
std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

std::vector<std::string> Pieces(const std::string& list) {
  std::vector<std::string> out;
  size_t start = 0;
  // Ends once start passes the size: "a;;b" gives pieces at 0, 2 and 3, the empty one is dropped,
  // and start becomes 5.
  while (start <= list.size()) {
    size_t end = list.find(';', start);
    if (end == std::string::npos) end = list.size();
    std::string piece = Trim(list.substr(start, end - start));
    if (!piece.empty()) out.push_back(piece);
    start = end + 1;
  }
  return out;
}

// The kept pieces with their short forms.
struct TPathSet {
  std::vector<std::string> kept;
  // Both forms are remembered whichever one is kept, so a later piece matches in either spelling.
  std::vector<std::pair<std::string, std::string>> known;  // piece, short form

  bool Has(const std::string& piece, const std::string& shortPiece) const {
    for (const auto& [p, s] : known)
      if (SameText(piece, p) || SameText(shortPiece, p) || SameText(piece, s) || SameText(shortPiece, s))
        return true;
    return false;
  }
  void Add(const std::string& piece, const std::string& shortPiece, bool shortForm) {
    known.emplace_back(piece, shortPiece);
    kept.push_back(shortForm ? shortPiece : piece);
  }
};

std::string ShortOf(const TShortNameOf& shortName, const std::string& piece) {
  if (!shortName) return piece;
  std::string s = shortName(piece);
  return s.empty() ? piece : s;
}

std::string Join(const std::vector<std::string>& pieces) {
  std::string out;
  for (const auto& p : pieces) {
    if (!out.empty()) out += ';';
    out += p;
  }
  return out;
}

}  // namespace

std::string NormalizePathList(const std::string& list, bool shortForm, const TShortNameOf& shortName) {
  TPathSet set;
  for (const auto& piece : Pieces(list)) {
    const std::string s = ShortOf(shortName, piece);
    if (!set.Has(piece, s)) set.Add(piece, s, shortForm);
  }
  return Join(set.kept);
}

std::string AddedPathPieces(const std::string& old, const std::string& value, bool shortForm,
                            const TShortNameOf& shortName) {
  TPathSet present;
  for (const auto& piece : Pieces(old)) present.Add(piece, ShortOf(shortName, piece), false);
  std::vector<std::string> added;
  // With old "C:\A;C:\B" and value "c:\b;C:\D", the first piece matches ignoring case and only
  // "C:\D" is added.
  for (const auto& piece : Pieces(NormalizePathList(value, shortForm, shortName))) {
    const std::string s = ShortOf(shortName, piece);
    if (!present.Has(piece, s)) {
      present.Add(piece, s, false);
      added.push_back(piece);
    }
  }
  return Join(added);
}

std::string RewriteBatchEnvironment(const std::string& oldText, const std::string& name, const std::string& value) {
  std::string out;
  bool found = false;
  const std::string setLine = "SET " + name + "=" + value + "\r\n";
  size_t start = 0;
  while (start < oldText.size()) {
    size_t end = oldText.find('\n', start);
    const size_t next = end == std::string::npos ? oldText.size() : end + 1;
    if (end == std::string::npos) end = oldText.size();
    std::string line = oldText.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    start = next;

    const std::string trimmed = Trim(line);
    bool isVariable = false;
    if (trimmed.size() >= 4 && SameText(trimmed.substr(0, 4), "SET ")) {
      const std::string rest = trimmed.substr(4);
      isVariable = SameText(Trim(rest.substr(0, rest.find('='))), name);
    }
    if (isVariable) {
      found = true;
      // Each line that sets the name is replaced in its place, so two such lines give two new
      // ones.
      if (!value.empty()) out += setLine;
    } else {
      // Writes the line as read, not the trimmed copy, so its indentation stays.
      out += line + "\r\n";
    }
  }
  if (!found && !value.empty()) out += setLine;
  return out;
}

}  // namespace ky
