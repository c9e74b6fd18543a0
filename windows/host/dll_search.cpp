#include "dll_search.h"

#include <windows.h>

namespace quelmor::host {

bool restrictDllSearch() {
  return SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR |
                                  LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE;
}

}  // namespace quelmor::host
