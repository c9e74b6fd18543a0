#pragma once
// The installer of an update renames the old version's files that are in use (NAME.old) and
// writes the new ones beside them; it removes the renamed ones when it can, but those still in use
// by the running old version stay. A per-user installer cannot have them removed on reboot, so
// the program removes them itself at its next start, when nothing uses them any more: only in the
// installed folder, and only the names the installer renames to.

#include <string>

namespace quelmor::host {

// Removes what the installer renamed away, when `folder` is the installed folder: the one that
// the uninstall entry of the current user names (the value "InstallLocation" of the key
// HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Uninstall\<product>, which
// windows/installer/quelmor.nsi writes), compared as folders (the same folder however the path is
// spelt). Anywhere else (an
// unpacked release zip, a copy, a build folder) nothing is removed. Removed are the files in the
// folder and its subfolders (two levels down, the depth of the shipped folder; links and junctions
// are not followed) named NAME.old where NAME ends in ".exe", ".dll" or ".so" (the masks the
// installer renames) and NAME itself is a file beside it (the new version the installer wrote in
// its place); any other ".old" file is left to the installer's own clean-up. A file that cannot be
// removed is left alone. Returns how many were removed.
int removeRenamedLeftovers(const std::wstring& folder);

// The folder the uninstall entry names ("" when there is none).
std::wstring installedFolder();

// The folder of the running executable ("" when it cannot be found).
std::wstring executableFolder();

}  // namespace quelmor::host
