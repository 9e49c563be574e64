// Removing what an earlier installation of the product left that a new one replaces: its
// shortcuts, its empty folders and its Add/Remove Programs keys, as its install log lists them.
#pragma once

#include "install/passhost.h"

namespace ky {

// From the install log at the log path: every link file of the Shortcuts sections (and the
// ".pif" of the same name) backed up and deleted through a file action (a rollback restores
// them); the folders of the CreateDirs sections removed when empty, the last listed first;
// the keys of the CreateKeys sections that lie under
// "\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\" of their root deleted with their
// subkeys, the last listed first.
void RemoveOldReferences(TPassContext& ctx);

}  // namespace ky
