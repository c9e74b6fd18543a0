#pragma once
// The access list that restrictToOwner gives a folder on Windows, built apart from applying it so
// that it can be checked where the file system keeps no access lists (Wine).

#include <vector>

namespace quelmor::platform::win {

// The current user's SID, from the process token. Throws std::runtime_error.
std::vector<unsigned char> currentUserSid();

// An ACL with one entry: full control for `userSid`, inherited by the files and folders made
// inside. Throws std::runtime_error.
std::vector<unsigned char> ownerOnlyAccessList(const std::vector<unsigned char>& userSid);

}  // namespace quelmor::platform::win
