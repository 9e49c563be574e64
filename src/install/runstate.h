// The saved state of a run suspended for a restart: four XML files in the working folder,
// written in a fixed order and read back by the resumed run. The main database's installation
// password never reaches the file in the clear: it is sealed for the current user, or left out
// when it cannot be sealed.
#pragma once

#include <functional>
#include <string>

namespace ky {

class TXMLObject;
class TkyMainDatabase;

// The state files, in the order they are written and read, with their root elements.
inline constexpr const char* kRunStateFiles[4] = {"MainDB", "InstallActions", "UninstallData", "RemoveFeatList"};
inline constexpr const char* kRunStateRoots[4] = {"kyproject", "installactions", "uninstalldata", "featureslist"};

// The objects behind the four files (not owned).
struct TRunStateObjects {
  TkyMainDatabase* Db = nullptr;
  TXMLObject* InstallActions = nullptr;
  TXMLObject* UninstallData = nullptr;
  TXMLObject* FeatureActions = nullptr;
};

// Seals a secret for the current user and opens it again; each answers false when it cannot.
struct TSecretSeal {
  std::function<bool(const std::string& clear, std::string& sealed)> Seal;
  std::function<bool(const std::string& sealed, std::string& clear)> Open;
};

// Writes the four files into folder (ending with "\" or "/") in order; the first failure ends
// the writing. The password is written sealed (as hexadecimal text), or empty when sealing
// fails. True when all four were written.
bool WriteRunState(const std::string& folder, const TRunStateObjects& objects, const TSecretSeal& seal);

// Reads the four files in the same order, each under its root element. False at the first file
// that is missing, unreadable, malformed or has another root, and when the saved password
// cannot be opened.
bool ReadRunState(const std::string& folder, const TRunStateObjects& objects, const TSecretSeal& seal);

}  // namespace ky
