// restrictToOwner on Windows: the access list it applies (one entry, full control for the current
// user, inherited by what is made inside), and, where the file system keeps access lists, that a
// folder made in %TEMP% ends up with that list protected from inheritance, read back through the
// security API. A missing folder or a file in its place is refused.

#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/file_io.h"
#include "platform/windows/owner_only_acl.h"
#include "win_test_support.h"

namespace quelmor::platform {
namespace {

using win::currentUserSid;

struct Dacl {
  bool isProtected = false;
  struct Entry {
    BYTE type, flags;
    ACCESS_MASK mask;
    std::vector<unsigned char> sid;
  };
  std::vector<Entry> entries;
};

Dacl daclOf(const std::filesystem::path& path) {
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::wstring name = path.wstring();
  const DWORD error = GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                            nullptr, nullptr, &acl, nullptr, &descriptor);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_SUCCESS));
  Dacl dacl;
  if (error != ERROR_SUCCESS) return dacl;
  std::unique_ptr<void, decltype(&LocalFree)> owned(descriptor, &LocalFree);
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  EXPECT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
  dacl.isProtected = (control & SE_DACL_PROTECTED) != 0;
  for (DWORD i = 0; acl && i < acl->AceCount; ++i) {
    void* ace = nullptr;
    EXPECT_TRUE(GetAce(acl, i, &ace));
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    Dacl::Entry entry{header->AceType, header->AceFlags, 0, {}};
    if (header->AceType == ACCESS_ALLOWED_ACE_TYPE || header->AceType == ACCESS_DENIED_ACE_TYPE) {
      const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
      entry.mask = allowed->Mask;
      PSID sid = const_cast<DWORD*>(&allowed->SidStart);
      const auto* bytes = static_cast<const unsigned char*>(sid);
      entry.sid.assign(bytes, bytes + GetLengthSid(sid));
    }
    dacl.entries.push_back(entry);
  }
  return dacl;
}

// Whether the file system keeps a protected access list set on a folder (with the system's own
// calls, not the function under test). Wine 8 does not: SetNamedSecurityInfoW succeeds, and
// GetNamedSecurityInfoW then answers three unprotected entries made from the Unix mode.
bool accessListsAreKept(const std::filesystem::path& scratch) {
  std::filesystem::create_directory(scratch);
  std::vector<unsigned char> sid = currentUserSid();
  std::vector<unsigned char> buffer(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + sid.size());
  PACL acl = reinterpret_cast<PACL>(buffer.data());
  InitializeAcl(acl, static_cast<DWORD>(buffer.size()), ACL_REVISION);
  AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, sid.data());
  std::wstring name = scratch.wstring();
  SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                        DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                        nullptr, acl, nullptr);
  const Dacl dacl = daclOf(scratch);
  return dacl.isProtected && dacl.entries.size() == 1;
}

#define REQUIRE_ACCESS_LISTS(temp)            \
  if (!accessListsAreKept(temp / L"scratch")) \
  GTEST_SKIP() << "this system keeps no access lists on files (Wine 8): nothing to read back"

TEST(OwnerOnlyFolder, TheAccessListHasOneInheritableEntryForTheUser) {
  const std::vector<unsigned char> sid = currentUserSid();
  std::vector<unsigned char> buffer = win::ownerOnlyAccessList(sid);
  PACL acl = reinterpret_cast<PACL>(buffer.data());
  ASSERT_TRUE(IsValidAcl(acl));
  ASSERT_EQ(acl->AceCount, 1);
  void* ace = nullptr;
  ASSERT_TRUE(GetAce(acl, 0, &ace));
  const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
  EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
  EXPECT_EQ(allowed->Header.AceFlags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
  EXPECT_EQ(allowed->Mask, static_cast<ACCESS_MASK>(FILE_ALL_ACCESS));
  EXPECT_TRUE(
      EqualSid(const_cast<DWORD*>(&allowed->SidStart), const_cast<unsigned char*>(sid.data())));
}

TEST(OwnerOnlyFolder, FolderInTempGetsOneProtectedEntryForTheUser) {
  wintest::TempFolder temp;  // under %TEMP%, as the download's folder
  const auto folder = temp / L"quelmor-update-\u00e4bc";
  std::filesystem::create_directory(folder);
  restrictToOwner(folder);  // succeeds everywhere, Wine included
  REQUIRE_ACCESS_LISTS(temp);

  const Dacl dacl = daclOf(folder);
  EXPECT_TRUE(dacl.isProtected) << "the folder still inherits from %TEMP%";
  ASSERT_EQ(dacl.entries.size(), 1u);
  const auto& entry = dacl.entries[0];
  EXPECT_EQ(entry.type, ACCESS_ALLOWED_ACE_TYPE);
  EXPECT_EQ(entry.mask, static_cast<ACCESS_MASK>(FILE_ALL_ACCESS));
  EXPECT_EQ(entry.sid, currentUserSid());
  EXPECT_EQ(entry.flags & INHERITED_ACE, 0) << "the entry is the folder's own";
  EXPECT_EQ(entry.flags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE),
            OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);

  // The user still works in it, and calling again changes nothing.
  wintest::writeAll(folder / L"update.exe", "MZ");
  EXPECT_EQ(wintest::readAll(folder / L"update.exe"), "MZ");
  restrictToOwner(folder);
  EXPECT_EQ(daclOf(folder).entries.size(), 1u);
}

TEST(OwnerOnlyFolder, FileMadeInsideInheritsOnlyTheUsersEntry) {
  wintest::TempFolder temp;
  const auto folder = temp / L"download";
  std::filesystem::create_directory(folder);
  restrictToOwner(folder);
  wintest::writeAll(folder / L"update.exe", "MZ");
  REQUIRE_ACCESS_LISTS(temp);

  const Dacl dacl = daclOf(folder / L"update.exe");
  ASSERT_EQ(dacl.entries.size(), 1u);
  EXPECT_EQ(dacl.entries[0].type, ACCESS_ALLOWED_ACE_TYPE);
  EXPECT_EQ(dacl.entries[0].sid, currentUserSid());
  EXPECT_NE(dacl.entries[0].flags & INHERITED_ACE, 0);
}

TEST(OwnerOnlyFolder, MissingFolderOrAFileIsRefused) {
  wintest::TempFolder temp;
  EXPECT_THROW(restrictToOwner(temp / L"missing"), FileError);
  wintest::writeAll(temp / L"plain", "x");
  EXPECT_THROW(restrictToOwner(temp / L"plain"), FileError);
}

}  // namespace
}  // namespace quelmor::platform
