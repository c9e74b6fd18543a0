// The Windows folders: Documents and roaming application data from the known-folder API, and
// the company/product subfolder from an executable's version information.

#include <gtest/gtest.h>

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/folders.h"
#include "platform/windows/version_names.h"

namespace quelmor::platform {
namespace {

// Compares the folder providers with what SHGetKnownFolderPath returns, and checks how a subfolder
// is derived from an executable's version names. One case reads a probe beside the test binary
// that has such names, the other the test binary itself, which has none. The shell's string is
// copied into a path before it is freed, and a failed lookup gives an empty path.
std::filesystem::path known(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  EXPECT_TRUE(SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)));
  std::filesystem::path out = path ? path : L"";
  CoTaskMemFree(path);
  return out;
}

TEST(WindowsFolders, DocumentsIsTheKnownFolderItself) {
  auto documents = platformDocumentsFolderProvider()->documentsFolder();
  EXPECT_EQ(documents, known(FOLDERID_Documents));
  EXPECT_TRUE(documents.is_absolute());
  EXPECT_EQ(documents.filename(), L"Documents");
}

TEST(WindowsFolders, VersionNamesAreMadeSafeForFolders) {
  auto probe = win::runningExecutable().parent_path() / L"version_probe.exe";
  ASSERT_TRUE(std::filesystem::exists(probe)) << probe.string();
  auto names = win::versionNames(probe);
  ASSERT_TRUE(names.company.has_value());
  EXPECT_EQ(*names.company, u"Norvane: Bank/Retail. ");
  // The names above are raw; cleaning happens only here. Colon and slash become underscores and
  // the trailing dot and space are dropped.
  EXPECT_EQ(win::appSupportSubfolder(probe),
            std::filesystem::path(L"Norvane_ Bank_Retail") / L"quel_mor_");
}

TEST(WindowsFolders, WithoutVersionNamesTheExecutableNameStandsInForTheProduct) {
  auto self = win::runningExecutable();
  auto names = win::versionNames(self);
  EXPECT_FALSE(names.company.has_value());
  EXPECT_FALSE(names.product.has_value());
  EXPECT_EQ(win::appSupportSubfolder(self), std::filesystem::path(L"quelmor_windows_tests"));

  auto support = platformAppSupportFolderProvider()->appSupportFolder();
  EXPECT_EQ(support, known(FOLDERID_RoamingAppData) / L"quelmor_windows_tests");
  EXPECT_TRUE(std::filesystem::is_directory(support));
  // The folder is in the real roaming profile, not a temporary one; remove deletes a directory
  // only when it is empty.
  std::filesystem::remove(support);
}

}  // namespace
}  // namespace quelmor::platform
