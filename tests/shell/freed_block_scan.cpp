// The program's own free(): it comes before the C library's (symbol interposition), searches the
// block while a scan is open, and hands it on to the real one.

#include "freed_block_scan.h"

#include <malloc.h>
#include <string.h>

#include <atomic>
#include <cstring>

namespace {

std::atomic<bool> scanning{false};
std::atomic<int> found{0};
char needle[64];
std::size_t needleLength = 0;

}  // namespace

#if defined(__SANITIZE_ADDRESS__)

namespace quelmor::test {
bool freedBlockScanAvailable() { return false; }
}  // namespace quelmor::test

#else

extern "C" void __libc_free(void* block);

extern "C" void free(void* block) {
  if (block && scanning.load(std::memory_order_relaxed)) {
    const std::size_t size = malloc_usable_size(block);
    if (memmem(block, size, needle, needleLength) != nullptr) found.fetch_add(1);
  }
  __libc_free(block);
}

namespace quelmor::test {
bool freedBlockScanAvailable() { return true; }
}  // namespace quelmor::test

#endif

namespace quelmor::test {

FreedBlockScan::FreedBlockScan(std::string_view secret) {
  needleLength = secret.size() < sizeof needle ? secret.size() : sizeof needle;
  std::memcpy(needle, secret.data(), needleLength);
  found = 0;
  scanning = true;
}

FreedBlockScan::~FreedBlockScan() { scanning = false; }

int FreedBlockScan::hits() const { return found.load(); }

}  // namespace quelmor::test
