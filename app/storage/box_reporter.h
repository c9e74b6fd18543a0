#pragma once
// What opening and compacting a box finds wrong, told to a reporter instead of a fixed stream:
// the box carries on (it keeps the good frames, or stays uncompacted) and the reporter decides
// where the account goes. The program's reporter writes to the developer log; tests and tools
// pass one of their own.

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string_view>

namespace quelmor::storage {

inline constexpr const char* kRecoveringMessage = "Recovering corrupted box.";
inline constexpr const char* kRestoringMessage = "Restoring compacted file.";

// Why a scan stopped at a frame. Everything from that frame to the end of the file is dropped.
enum class FrameDrop {
  shortTail,  // fewer than the 4 bytes of a length left
  badLength,  // a length below the smallest frame (length and checksum)
  pastEnd,    // a length that runs past the end of the file
  checksum,   // the checksum does not match the frame's bytes
};

// "short tail", "bad length", "past end" or "checksum mismatch".
const char* describe(FrameDrop reason);

// Told by the frame scan about the frame it stopped at.
class FrameReporter {
 public:
  virtual ~FrameReporter() = default;
  // bytes: how many bytes from offset to the end of the file are dropped.
  virtual void framesDropped(FrameDrop reason, std::uint64_t offset, std::uint64_t bytes) = 0;
};

class BoxReporter : public FrameReporter {
 public:
  // Not one frame of the data file is good (the key does not open its first frame): the whole
  // file of `bytes` bytes was kept aside as keptAs, and the box starts in a new file. reason is why
  // the first frame is not good.
  virtual void keptAside(FrameDrop reason, std::uint64_t bytes,
                         const std::filesystem::path& keptAs) = 0;
  // An interrupted compaction left only the compaction file; it becomes the data file.
  virtual void restoringCompaction() = 0;
  // A compaction failed; the save that started it is on disk and the next save tries again.
  virtual void compactionFailed(std::string_view reason) = 0;
};

// Writes one line per event to a stream: kRestoringMessage; kRecoveringMessage followed by a
// line with the cause ("Dropped 12 bytes at offset 40: checksum mismatch."); for a file kept aside
// "The store key opens no frame of the box file (186 bytes, checksum mismatch at offset 0); it is
// kept as <path> and the box starts empty."; the compaction failure's text.
class StreamBoxReporter : public BoxReporter {
 public:
  explicit StreamBoxReporter(std::ostream& out) : out_(out) {}
  void framesDropped(FrameDrop reason, std::uint64_t offset, std::uint64_t bytes) override;
  void keptAside(FrameDrop reason, std::uint64_t bytes,
                 const std::filesystem::path& keptAs) override;
  void restoringCompaction() override;
  void compactionFailed(std::string_view reason) override;

 private:
  std::ostream& out_;
};

// The program's reporter: the same lines on the developer log (platform::writeDebugLine).
BoxReporter& developerLogBoxReporter();

}  // namespace quelmor::storage
