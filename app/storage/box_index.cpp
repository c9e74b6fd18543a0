#include "storage/box_index.h"

namespace quelmor::storage {

void BoxIndex::apply(Frame frame) {
  auto it = entries.find(frame.key);
  if (!frame.value) {
    if (it != entries.end()) {
      entries.erase(it);
      ++superseded;
    }
    return;
  }
  if (const auto* integer = std::get_if<std::uint32_t>(&frame.key);
      integer && static_cast<std::int64_t>(*integer) > autoKey) {
    autoKey = *integer;
  }
  BoxEntry entry{std::move(*frame.value), frame.offset, frame.length};
  if (it != entries.end()) {
    it->second = std::move(entry);
    ++superseded;
  } else {
    entries.emplace(std::move(frame.key), std::move(entry));
  }
}

bool compactionDue(std::size_t superseded, std::size_t liveKeys) {
  if (superseded <= 60) return false;
  // With no live key at all the share is unbounded.
  return liveKeys == 0 || static_cast<double>(superseded) / static_cast<double>(liveKeys) > 0.15;
}

}  // namespace quelmor::storage
