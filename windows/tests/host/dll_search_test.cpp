// The host's library search: once restricted, a library in the current folder is no longer found
// by name, while the program's folder and System32 still are. The restriction is process-wide
// and cannot be undone, so the test shows the planted library loading before it first.

#include <gtest/gtest.h>

#include <windows.h>

#include "dll_search.h"

namespace quelmor::host {
namespace {

class CurrentFolder {
 public:
  explicit CurrentFolder(const wchar_t* folder) {
    GetCurrentDirectoryW(MAX_PATH, previous_);
    SetCurrentDirectoryW(folder);
  }
  ~CurrentFolder() { SetCurrentDirectoryW(previous_); }

 private:
  wchar_t previous_[MAX_PATH] = {};
};

TEST(DllSearch, ALibraryInTheCurrentFolderIsNotLoadedOnceRestricted) {
  CurrentFolder planted(QUELMOR_DLL_SEARCH_PROBE_FOLDER);
  HMODULE before = LoadLibraryW(L"dll_search_probe.dll");
  ASSERT_NE(before, nullptr) << "the planted library must be found before the restriction";
  FreeLibrary(before);
  ASSERT_EQ(GetModuleHandleW(L"dll_search_probe.dll"), nullptr);

  ASSERT_TRUE(restrictDllSearch());
  HMODULE after = LoadLibraryW(L"dll_search_probe.dll");
  EXPECT_EQ(after, nullptr);
  if (after) FreeLibrary(after);
  // System libraries and the program's own plug-ins are still found by name.
  EXPECT_NE(LoadLibraryW(L"shcore.dll"), nullptr);
  EXPECT_NE(LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32), nullptr);
  EXPECT_NE(LoadLibraryW(L"quelmor_screen_info_plugin.dll"), nullptr);
}

}  // namespace
}  // namespace quelmor::host
