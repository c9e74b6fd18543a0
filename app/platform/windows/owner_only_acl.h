#pragma once
// The access list that restrictToOwner gives a folder on Windows, and the security descriptor that
// creates a folder or file with it from its first moment (createOwnerOnlyFolder, the File layer's
// private files), built apart from applying them so that they can be checked where the file
// system keeps no access lists (Wine).

#include <windows.h>

#include <vector>

namespace quelmor::platform::win {

// The current user's SID, from the process token. Throws std::runtime_error.
std::vector<unsigned char> currentUserSid();

// An ACL with one entry: full control for `userSid`, inherited by the files and folders made
// inside when `inheritable` (a folder's list; a file's has nothing to hand on). Throws
// std::runtime_error.
std::vector<unsigned char> ownerOnlyAccessList(const std::vector<unsigned char>& userSid,
                                               bool inheritable = true);

// Security attributes that make a new folder or file the current user's alone: the owner-only
// access list above, protected (nothing is inherited from the folder above). Not inheritable by
// child processes. Throws std::runtime_error.
class OwnerOnlySecurity {
 public:
  explicit OwnerOnlySecurity(bool inheritable);
  OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
  OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;

  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }
  PACL accessList() { return reinterpret_cast<PACL>(acl_.data()); }

 private:
  std::vector<unsigned char> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace quelmor::platform::win
