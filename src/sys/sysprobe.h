// Questions about the running system that the expression functions ask: top-level windows,
// named mutexes and in-process COM classes.
#pragma once

#include <functional>
#include <string>

namespace ky {

// True when `match` answers true for the title of some top-level window (enumeration stops
// there).
bool AnyTopLevelWindow(const std::function<bool(const std::string& title)>& match);

// True when a named mutex of that name can be opened with read-control access; the handle is
// closed at once.
bool MutexExists(const std::string& name);

// True when the class `clsid` can be created in process with the interface `iid` (both in
// the registry form "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}"); the instance is released at once.
bool CanCreateInProcess(const std::string& clsid, const std::string& iid);

}  // namespace ky
