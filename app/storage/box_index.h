#pragma once
// What an open box keeps in memory: for every live key its latest frame (decoded value, offset,
// length), how many frames were superseded, and the automatic key.

#include <cstdint>
#include <map>

#include "storage/box_frame.h"

namespace quelmor::storage {

struct BoxEntry {
  Value value;
  std::uint64_t offset = 0;
  std::uint32_t length = 0;
};

struct BoxIndex {
  std::map<BoxKey, BoxEntry> entries;  // in key order
  std::size_t superseded = 0;
  std::int64_t autoKey = -1;  // the highest integer key seen; -1 for an empty box

  // A value frame replaces the key's entry, a deletion frame removes it; each replacement or
  // removal supersedes one frame. Integer keys raise the automatic key.
  void apply(Frame frame);
};

// Compaction is due when more than 60 frames are superseded and they are more than 15 % of the
// live keys.
bool compactionDue(std::size_t superseded, std::size_t liveKeys);

}  // namespace quelmor::storage
