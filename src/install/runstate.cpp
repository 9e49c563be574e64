/*
 * Saves the four objects of a suspended run to XML files and loads them again in the same order.
 * While writing, SealedPassword replaces the database password with its sealed form in hexadecimal
 * and puts the clear one back at the end. Reading checks that each file is complete before it is
 * parsed, and opens the password only after all four are loaded.
 */
#include "install/runstate.h"

#include <exception>

#include "model/database.h"
#include "sys/paths.h"
#include "xml/file_io.h"
#include "xml/object.h"

namespace ky {
namespace {

std::string ToHex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The bytes are taken as unsigned, since a negative char would index outside the digits. 0xAF
  // gives "AF".
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Empty text succeeds with no bytes. On a bad digit, bytes keeps what was decoded so far, so
// callers must not use it after false.
bool FromHex(const std::string& text, std::string& bytes) {
  if (text.size() % 2) return false;
  bytes.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes += static_cast<char>(hi << 4 | lo);
  }
  return true;
}

// The index follows kRunStateFiles and kRunStateRoots; a change of order must be made in all
// three.
TXMLObject* ObjectAt(const TRunStateObjects& o, int i) {
  switch (i) {
    case 0: return o.Db;
    case 1: return o.InstallActions;
    case 2: return o.UninstallData;
    default: return o.FeatureActions;
  }
}

// The parser reads a cut-off document without complaint, so a state file must end by closing
// its root element (or be that element alone, self-closed).
bool EndsItsRoot(const std::string& file, const std::string& root) {
  std::string text;
  if (!xmlfile::ReadWholeFile(file, text)) return false;
  size_t end = text.find_last_not_of(" \t\r\n");
  if (end == std::string::npos) return false;
  text.resize(end + 1);
  const std::string close = "</" + root + ">";
  if (text.size() >= close.size() && SameText(text.substr(text.size() - close.size()), close)) return true;
  if (text.size() < 2 || text.compare(text.size() - 2, 2, "/>") != 0) return false;
  // Closing tags are counted as well. "<?xml?><kyproject/>" counts one and passes, while the
  // cut-off "<kyproject><a/>" counts two and fails.
  int elements = 0;  // a self-closed root holds no other element
  for (size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '<' && text[i + 1] != '?' && text[i + 1] != '!') ++elements;
  return elements == 1;
}

// Swaps the database's clear password for its sealed form while it is written.
class SealedPassword {
public:
  SealedPassword(TkyMainDatabase& db, const TSecretSeal& seal) : db_(db), clear_(db.Password) {
    std::string sealed;
    if (clear_.empty()) return;
    db_.Password = seal.Seal && seal.Seal(clear_, sealed) ? ToHex(sealed) : std::string();
  }
  // Runs on every way out of WriteRunState, so the running installation keeps its clear password
  // even when a file fails.
  ~SealedPassword() { db_.Password = clear_; }
  SealedPassword(const SealedPassword&) = delete;
  SealedPassword& operator=(const SealedPassword&) = delete;

private:
  TkyMainDatabase& db_;
  std::string clear_;
};

}  // namespace

bool WriteRunState(const std::string& folder, const TRunStateObjects& objects, const TSecretSeal& seal) {
  if (!objects.Db) return false;
  SealedPassword guard(*objects.Db, seal);
  for (int i = 0; i < 4; ++i) {
    const TXMLObject* object = ObjectAt(objects, i);
    if (!object || !object->SaveToFile(folder + kRunStateFiles[i], kRunStateRoots[i])) return false;
  }
  return true;
}

bool ReadRunState(const std::string& folder, const TRunStateObjects& objects, const TSecretSeal& seal) {
  for (int i = 0; i < 4; ++i) {
    TXMLObject* object = ObjectAt(objects, i);
    if (!object) return false;
    const std::string file = folder + kRunStateFiles[i];
    if (!EndsItsRoot(file, kRunStateRoots[i])) return false;
    try {
      if (!object->LoadFromFile(file, kRunStateRoots[i])) return false;
    } catch (const std::exception&) {
      return false;  // a damaged file
    }
  }
  // Db cannot be null here: the loop has already returned false for a missing object.
  TkyMainDatabase& db = *objects.Db;
  if (db.Password.empty()) return true;
  std::string sealed, clear;
  if (!FromHex(db.Password, sealed) || !seal.Open || !seal.Open(sealed, clear)) {
    // The sealed text must not stay behind, or it would be taken for the clear password.
    db.Password.clear();
    return false;
  }
  db.Password = clear;
  return true;
}

}  // namespace ky
