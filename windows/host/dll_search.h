#pragma once
// Where the process looks for libraries loaded by name: the program's own folder and System32
// only. The current folder (often Downloads, or wherever a shortcut starts the program) and the
// PATH are left out, so a library planted there cannot be loaded in the program's place.

namespace quelmor::host {

// Called first thing in wWinMain, before anything loads a library by name. False when the
// system refused (the search then stays as it was).
bool restrictDllSearch();

}  // namespace quelmor::host
