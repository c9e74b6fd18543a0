#pragma once
// A look at what the stack below the caller still holds: the bytes that the calls the caller made
// last left in their frames. A hit is a copy of a secret that nobody wiped. Works where the
// compiler keeps locals on the thread's own stack (not with a sanitizer's fake stack): check
// stackScanAvailable() first.

#include <string_view>

namespace quelmor::test {

// Zeroes the stack the next calls of the caller will use.
void clearStackBelow();
// True when the stack below the caller holds `bytes` (in the last 256 KiB used).
bool stackBelowHolds(std::string_view bytes);
// Whether the scan sees a copy that is known to be left behind.
bool stackScanAvailable();

}  // namespace quelmor::test
