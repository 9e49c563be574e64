// A list of texts in order (section names, keys, lines).
#pragma once

#include <string>
#include <vector>

namespace ky {

using StringList = std::vector<std::string>;

}  // namespace ky
