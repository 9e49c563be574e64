// kypack list and kypack extract: a built setup or package read with the runtime's extractor.
#pragma once

#include <ostream>
#include <string>

namespace ky::kypack {

// Prints the container fields, the entries (name, size, date) and the trailing variables.
void ListPackage(const std::string& file, std::ostream& out);

// Extracts every entry below `outDir` as the runtime does: the preparation entries without
// the password, then the "data\" entries with it. Checks the password against the main
// database's PswCheckHash when the package carries one. Raises ky::Exception on failure.
void ExtractPackage(const std::string& file, const std::string& outDir, const std::string& password,
                    std::ostream& out);

}  // namespace ky::kypack
