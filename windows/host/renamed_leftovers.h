#pragma once
// The installer of an update renames the old version's files that are in use (NAME.old) and
// writes the new ones beside them; it removes the renamed ones when it can, but those still in use
// by the running old version stay. A per-user installer cannot have them removed on reboot, so
// the program removes them itself at its next start, when nothing uses them any more.

#include <string>

namespace quelmor::host {

// Removes the files in folder and its subfolders (two levels down, the depth of the shipped
// folder; links and junctions are not followed) whose names end in ".exe.old", ".dll.old" or
// ".so.old", the only names the installer renames to. A file that cannot be removed is left
// alone. Returns how many were removed.
int removeRenamedLeftovers(const std::wstring& folder);

// The folder of the running executable ("" when it cannot be found).
std::wstring executableFolder();

}  // namespace quelmor::host
