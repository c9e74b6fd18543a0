// restrictToOwner on Windows: the access list it applies (one entry, full control for the current
// user, inherited by what is made inside), and, where the file system keeps access lists, that a
// folder made in %TEMP% ends up with that list protected from inheritance, read back through the
// security API. A missing folder or a file in its place is refused.
// createOwnerOnlyFolder and the File layer's private files (File::Mode::appendPrivate): the
// security descriptor they are made with (protected, one entry for the user), the folder made new
// or nothing, and the private file appended to, never through a link.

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

// The descriptor a private folder or file is made with: its access list is present, protected
// from inheritance, and holds one entry for the user (inheritable for a folder only).
TEST(OwnerOnlyFolder, ThePrivateSecurityDescriptorIsProtectedWithOneEntry) {
  for (bool inheritable : {true, false}) {
    win::OwnerOnlySecurity security(inheritable);
    SECURITY_ATTRIBUTES* attributes = security.attributes();
    ASSERT_EQ(attributes->nLength, sizeof(SECURITY_ATTRIBUTES));
    EXPECT_FALSE(attributes->bInheritHandle);
    PSECURITY_DESCRIPTOR descriptor = attributes->lpSecurityDescriptor;
    ASSERT_TRUE(IsValidSecurityDescriptor(descriptor));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
    EXPECT_NE(control & SE_DACL_PROTECTED, 0) << "would inherit from the folder above";
    EXPECT_NE(control & SE_DACL_PRESENT, 0);
    BOOL present = FALSE, defaulted = TRUE;
    PACL acl = nullptr;
    ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &acl, &defaulted));
    ASSERT_TRUE(present && acl);
    EXPECT_FALSE(defaulted);
    ASSERT_EQ(acl->AceCount, 1);
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(acl, 0, &ace));
    const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    EXPECT_EQ(allowed->Mask, static_cast<ACCESS_MASK>(FILE_ALL_ACCESS));
    EXPECT_EQ(allowed->Header.AceFlags,
              inheritable ? OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE : 0);
    std::vector<unsigned char> sid = currentUserSid();
    EXPECT_TRUE(EqualSid(const_cast<DWORD*>(&allowed->SidStart), sid.data()));
  }
}

// A new folder is made with that descriptor, so it is the user's alone from its first moment; a
// path where anything lies already is left as it is.
TEST(OwnerOnlyFolder, ANewFolderIsPrivateFromItsFirstMomentAndNothingElseIsTaken) {
  wintest::TempFolder temp;
  const auto folder = temp / L"quelmor-update-\u00e4bc";
  ASSERT_TRUE(createOwnerOnlyFolder(folder));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  // Taken already: a folder (with something in it), a file.
  wintest::writeAll(folder / L"update.exe", "MZ");
  EXPECT_FALSE(createOwnerOnlyFolder(folder));
  EXPECT_EQ(wintest::readAll(folder / L"update.exe"), "MZ");
  wintest::writeAll(temp / L"plain", "x");
  EXPECT_FALSE(createOwnerOnlyFolder(temp / L"plain"));
  EXPECT_THROW(createOwnerOnlyFolder(temp / L"missing" / L"inner"), FileError);
  REQUIRE_ACCESS_LISTS(temp);
  const Dacl dacl = daclOf(folder);
  EXPECT_TRUE(dacl.isProtected) << "the folder inherits from %TEMP%";
  ASSERT_EQ(dacl.entries.size(), 1u);
  EXPECT_EQ(dacl.entries[0].sid, currentUserSid());
  EXPECT_EQ(dacl.entries[0].flags & INHERITED_ACE, 0);
}

// Whether a handle opened on `link` with FILE_FLAG_OPEN_REPARSE_POINT is the link itself (with the
// system's own calls, not the function under test).
bool linksOpenAsThemselves(const std::filesystem::path& link) {
  HANDLE handle = CreateFileW(link.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool itself = GetFileInformationByHandle(handle, &info) &&
                      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
  CloseHandle(handle);
  return itself;
}

// The help desk's log file: appended to, made the user's alone (an existing file too), and never
// opened through a link.
TEST(OwnerOnlyFile, APrivateFileIsAppendedToAndNeverALink) {
  wintest::TempFolder temp;
  const auto path = temp / L"quelmor.log";
  {
    File file = File::open(path, File::Mode::appendPrivate);
    file.writeAt(0, "first\n", 6);
    file.writeAt(file.size(), "second\n", 7);
  }
  {
    File again = File::open(path, File::Mode::appendPrivate);
    EXPECT_EQ(again.size(), 13u);
    again.writeAt(again.size(), "third\n", 6);
  }
  EXPECT_EQ(wintest::readAll(path), "first\nsecond\nthird\n");
  EXPECT_THROW(File::open(temp.path(), File::Mode::appendPrivate), FileError);
  const auto victim = temp / L"victim.txt";
  wintest::writeAll(victim, "precious");
  const auto link = temp / L"linked.log";
  // Only where the system opens a link itself and says so (Windows; Wine 8 makes the link but
  // answers for what it names).
  if (CreateSymbolicLinkW(link.c_str(), victim.c_str(),
                          SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
      linksOpenAsThemselves(link)) {
    EXPECT_THROW(File::open(link, File::Mode::appendPrivate), FileError);
    EXPECT_EQ(wintest::readAll(victim), "precious");
  }
  REQUIRE_ACCESS_LISTS(temp);
  const Dacl dacl = daclOf(path);
  EXPECT_TRUE(dacl.isProtected);
  ASSERT_EQ(dacl.entries.size(), 1u);
  EXPECT_EQ(dacl.entries[0].sid, currentUserSid());
}

}  // namespace
}  // namespace quelmor::platform
