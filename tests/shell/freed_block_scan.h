#pragma once
// A look into every heap block this program frees: while a scan is open, each block handed to
// free() (the C library's, which operator delete and Qt's containers end in) is searched for a
// secret before it goes back to the heap. A hit is a copy of the secret that nobody wiped.
// Blocks that realloc() moves are not seen. Not available in a sanitizer build, whose allocator
// owns free().

#include <string_view>

namespace quelmor::test {

bool freedBlockScanAvailable();

class FreedBlockScan {
 public:
  // Starts watching for `secret` (at most 64 bytes); one scan at a time.
  explicit FreedBlockScan(std::string_view secret);
  ~FreedBlockScan();
  FreedBlockScan(const FreedBlockScan&) = delete;
  FreedBlockScan& operator=(const FreedBlockScan&) = delete;

  // Freed blocks that held the secret so far.
  int hits() const;
};

}  // namespace quelmor::test
