// quelmor.exe's resources read back as Windows reads them: the version block, the icon group 101
// and the manifest. The version block's names are also the protected key file's folder.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "host_test_support.h"
#include "platform/windows/version_names.h"

namespace quelmor::host {
namespace {

// Opens the built executable as a file and checks the resources Windows would read from it. The
// version tests fetch the whole version block and query values inside that buffer, so it must
// outlive each pointer taken from it. The icon and manifest tests map the file as data and look
// resources up by number; what they find lives in the mapping and must be used or copied before
// FreeLibrary.
std::wstring hostExecutable() { return test::programFolder() + L"\\quelmor.exe"; }

// An empty vector stands for failure, whether no size was reported or the read itself failed; the
// test asserts on that before it queries anything.
std::vector<unsigned char> versionBlock() {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(hostExecutable().c_str(), &ignored);
  std::vector<unsigned char> data(size);
  if (size == 0 || !GetFileVersionInfoW(hostExecutable().c_str(), 0, size, data.data()))
    data.clear();
  return data;
}

std::wstring stringField(std::vector<unsigned char>& block, const wchar_t* name) {
  // The lookup is tied to one language and code page table, so strings filed under another table
  // come back as the missing marker, which then shows in the failed comparison.
  std::wstring key = std::wstring(L"\\StringFileInfo\\040904e4\\") + name;
  wchar_t* value = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &length)) {
    return L"<missing>";
  }
  // The reported length counts the terminating zero: "quelmor" gives 8. Cutting at the first zero
  // leaves the 7 characters the comparisons expect.
  return std::wstring(value, wcsnlen(value, length));
}

// Widens byte by byte, so it holds for ASCII text only, such as a version number.
std::wstring widen(const char* text) { return std::wstring(text, text + std::strlen(text)); }

TEST(HostResources, VersionBlockCarriesTheProjectVersionAndNames) {
  std::vector<unsigned char> block = versionBlock();
  ASSERT_FALSE(block.empty()) << "no version resource";

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  unsigned major = 0, minor = 0, patch = 0;
  ASSERT_EQ(std::sscanf(QUELMOR_EXPECTED_VERSION, "%u.%u.%u", &major, &minor, &patch), 3);
  // MAKELONG takes the low word first, so version 1.2.3 is expected as 0x00010002 here and as
  // 0x00030000 in the LS half, whose low word, the fourth number, must be 0.
  EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(minor, major));
  EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(0, patch));
  EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(minor, major));
  EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(0, patch));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  EXPECT_EQ(stringField(block, L"FileVersion"), widen(QUELMOR_EXPECTED_VERSION));
  EXPECT_EQ(stringField(block, L"ProductVersion"), widen(QUELMOR_EXPECTED_VERSION));
  EXPECT_EQ(stringField(block, L"FileDescription"), L"quelmor");
  EXPECT_EQ(stringField(block, L"InternalName"), L"quelmor");
  EXPECT_EQ(stringField(block, L"ProductName"), L"quelmor");
  EXPECT_EQ(stringField(block, L"OriginalFilename"), L"quelmor.exe");
  EXPECT_EQ(stringField(block, L"CompanyName"), QUELMOR_EXPECTED_COMPANY);
}

TEST(HostResources, TheKeyFileFolderIsTheCompanyThenTheProduct) {
  // The same folder the protected key file's own tests and earlier installations use.
  EXPECT_EQ(platform::win::appSupportSubfolder(hostExecutable()),
            std::filesystem::path(L"Norvane") / L"quelmor");
  EXPECT_EQ(std::wstring(QUELMOR_EXPECTED_COMPANY), L"Norvane");
  EXPECT_EQ(std::wstring(QUELMOR_EXPECTED_PRODUCT), L"quelmor");
}

#pragma pack(push, 2)
// Two-byte packing matches the resource layout: 14 bytes per entry, the first at offset 6. Default
// alignment would put it at 8 and make it 16 bytes long, and the fields would be misread.
struct IconDirectoryEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bitCount;
  DWORD bytes;
  WORD id;
};
struct IconDirectory {
  WORD reserved, type, count;
  IconDirectoryEntry entries[1];
};
#pragma pack(pop)

TEST(HostResources, IconGroup101HoldsOne48By48ImageOf32Bits) {
  HMODULE module = LoadLibraryExW(hostExecutable().c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr);
  HRSRC group =
      FindResourceW(module, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14) /*RT_GROUP_ICON*/);
  ASSERT_NE(group, nullptr) << "icon group 101 missing";
  auto* directory = static_cast<const IconDirectory*>(LockResource(LoadResource(module, group)));
  ASSERT_NE(directory, nullptr);
  EXPECT_EQ(directory->type, 1);
  ASSERT_EQ(directory->count, 1);
  EXPECT_EQ(directory->entries[0].width, 48);
  EXPECT_EQ(directory->entries[0].height, 48);
  EXPECT_EQ(directory->entries[0].bitCount, 32);

  // The image itself makes a usable icon.
  HRSRC image = FindResourceW(module, MAKEINTRESOURCEW(directory->entries[0].id),
                              MAKEINTRESOURCEW(3) /*RT_ICON*/);
  ASSERT_NE(image, nullptr);
  HICON icon =
      CreateIconFromResourceEx(static_cast<BYTE*>(LockResource(LoadResource(module, image))),
                               SizeofResource(module, image), TRUE, 0x00030000, 48, 48, 0);
  EXPECT_NE(icon, nullptr);
  if (icon) DestroyIcon(icon);
  FreeLibrary(module);
}

TEST(HostResources, ManifestAsksForInvokerLevelPerMonitorV2AndWindows10) {
  HMODULE module = LoadLibraryExW(hostExecutable().c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr);
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /*RT_MANIFEST*/);
  ASSERT_NE(found, nullptr);
  // Resource data need not end in a zero, so the length comes from SizeofResource. The copy lets
  // the module be freed before the searches.
  const std::string manifest(static_cast<const char*>(LockResource(LoadResource(module, found))),
                             SizeofResource(module, found));
  FreeLibrary(module);
  // A plain text match: attribute order, quotes and spacing in the manifest must stay exactly like
  // this.
  EXPECT_NE(manifest.find(R"(level="asInvoker" uiAccess="false")"), std::string::npos);
  EXPECT_NE(manifest.find(">PerMonitorV2<"), std::string::npos);
  EXPECT_NE(manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"), std::string::npos);
}

}  // namespace
}  // namespace quelmor::host
