// restrictToOwner on Windows: the folder gets an access list of its own (a protected DACL, so
// nothing is inherited from the folder above, such as %TEMP%) with one entry, full control for
// the current user, which files and folders made inside inherit. The folder is opened without
// following a junction or link, so a planted one cannot send the change elsewhere.
// createOwnerOnlyFolder makes a folder with that list from its first moment (CreateDirectoryW with
// the security attributes of OwnerOnlySecurity).

#include <windows.h>

#include <aclapi.h>

#include <optional>
#include <stdexcept>
#include <system_error>

#include "platform/file_io.h"
#include "platform/windows/owner_only_acl.h"
#include "platform/windows/win_text.h"

namespace quelmor::platform {

namespace win {

std::vector<unsigned char> currentUserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    throw std::runtime_error("the process token cannot be read: " + errorText(GetLastError()));
  }
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<unsigned char> buffer(size);
  const bool ok = size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
  const DWORD error = GetLastError();
  CloseHandle(token);
  if (!ok) throw std::runtime_error("the user's SID cannot be read: " + errorText(error));
  PSID sid = reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
  const auto* bytes = static_cast<const unsigned char*>(sid);
  return std::vector<unsigned char>(bytes, bytes + GetLengthSid(sid));
}

std::vector<unsigned char> ownerOnlyAccessList(const std::vector<unsigned char>& userSid,
                                               bool inheritable) {
  std::vector<unsigned char> sid = userSid;  // the calls below take a non-const SID
  std::vector<unsigned char> buffer(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) +
                                    sid.size());
  PACL acl = reinterpret_cast<PACL>(buffer.data());
  const DWORD flags = inheritable ? OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE : 0;
  if (!IsValidSid(sid.data()) ||
      !InitializeAcl(acl, static_cast<DWORD>(buffer.size()), ACL_REVISION) ||
      !AddAccessAllowedAceEx(acl, ACL_REVISION, flags, FILE_ALL_ACCESS, sid.data())) {
    throw std::runtime_error("the access list cannot be made: " + errorText(GetLastError()));
  }
  return buffer;
}

OwnerOnlySecurity::OwnerOnlySecurity(bool inheritable)
    : acl_(ownerOnlyAccessList(currentUserSid(), inheritable)) {
  // PROTECTED: what is made with it does not inherit from the folder it is made in.
  if (!InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&descriptor_, TRUE, accessList(), FALSE) ||
      !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    throw std::runtime_error("the security descriptor cannot be made: " +
                             errorText(GetLastError()));
  }
  attributes_.nLength = sizeof attributes_;
  attributes_.lpSecurityDescriptor = &descriptor_;
  attributes_.bInheritHandle = FALSE;
}

}  // namespace win

bool createOwnerOnlyFolder(const std::filesystem::path& folder) {
  std::optional<win::OwnerOnlySecurity> security;
  try {
    security.emplace(true);
  } catch (const std::runtime_error& e) {
    throw FileError("cannot create the folder " + pathText(folder) + ": " + e.what());
  }
  if (!CreateDirectoryW(folder.c_str(), security->attributes())) {
    const DWORD error = GetLastError();
    if (error == ERROR_ALREADY_EXISTS) return false;  // whatever is there is not ours
    throw FileError("cannot create the folder " + pathText(folder) + ": " + win::errorText(error));
  }
  std::error_code error;
  if (!std::filesystem::is_empty(folder, error) || error) {
    throw FileError("the new folder " + pathText(folder) + " is not empty");
  }
  return true;
}

void restrictToOwner(const std::filesystem::path& folder) {
  std::vector<unsigned char> acl;
  try {
    acl = win::ownerOnlyAccessList(win::currentUserSid());
  } catch (const std::runtime_error& e) {
    throw FileError("cannot make private the folder " + pathText(folder) + ": " + e.what());
  }
  HANDLE handle =
      CreateFileW(folder.c_str(), READ_CONTROL | WRITE_DAC,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  DWORD error = handle == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_DIRECTORY;
  BY_HANDLE_FILE_INFORMATION info{};
  if (handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(handle, &info) &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
      !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    // PROTECTED: the folder stops inheriting from the one above.
    error = SetSecurityInfo(handle, SE_FILE_OBJECT,
                            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                            nullptr, nullptr, reinterpret_cast<PACL>(acl.data()), nullptr);
  }
  if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  if (error != ERROR_SUCCESS) {
    throw FileError("cannot make private the folder " + pathText(folder) + ": " +
                    win::errorText(error));
  }
}

}  // namespace quelmor::platform
