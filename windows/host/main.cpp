// quelmor.exe: prepares the process, creates the window that hosts the engine and the
// application, and runs the message loop until the window is closed.

#include <windows.h>
#include <objbase.h>

#include "command_line.h"
#include "console.h"
#include "dll_search.h"
#include "host_window.h"
#include "project.h"
#include "renamed_leftovers.h"

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t*, int) {
  quelmor::host::restrictDllSearch();
  quelmor::host::attachOrCreateConsole();
  // What an update's installer renamed away while the old version ran.
  quelmor::host::removeRenamedLeftovers(quelmor::host::executableFolder());
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

  quelmor::host::Project project(L"data");
  project.setEntryArguments(quelmor::host::commandLineArguments());

  quelmor::host::HostWindow window(project);
  if (!window.create(L"quelmor", {10, 10}, {1280, 720})) {
    CoUninitialize();
    return EXIT_FAILURE;
  }
  window.setQuitOnClose(true);

  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  CoUninitialize();
  return EXIT_SUCCESS;
}
