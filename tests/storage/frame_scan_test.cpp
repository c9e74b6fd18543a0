// The frame scan stops at the first frame that is not good and tells its reporter why and how
// many bytes it drops; the box passes that on as its recovery lines.

#include <gtest/gtest.h>

#include <sstream>

#include "base/crypto_bytes.h"
#include "base/little_endian.h"
#include "storage/box_frame.h"
#include "storage_test_support.h"

namespace quelmor {
namespace {

using storage::FrameDrop;

// Checks how the frame scan reports a damaged tail, an intact file and the text printed for a
// loss. The tests encode real frames under a fresh random key, append a tail where damage is
// wanted, and hand the bytes to scanFrames with a reporter that stores its calls. The scan result
// and the stored drops must then agree on where the good bytes end.
struct Drop {
  FrameDrop reason;
  std::uint64_t offset, bytes;
};

class RecordingReporter : public storage::FrameReporter {
 public:
  void framesDropped(FrameDrop reason, std::uint64_t offset, std::uint64_t bytes) override {
    drops.push_back({reason, offset, bytes});
  }
  std::vector<Drop> drops;
};

// Builds just the four-byte length that starts a frame, so a case can claim a size with no body
// behind it.
std::vector<std::uint8_t> lengthField(std::uint32_t length) {
  std::vector<std::uint8_t> bytes(4);
  base::storeLittleEndian(bytes.data(), length);
  return bytes;
}

TEST(FrameScan, ReportsWhyAndHowManyBytesItDrops) {
  storage::BoxCipher cipher(randomBytes(32));
  auto adapters = test::recordAdapters();
  storage::Value text = std::string("first");
  const auto good = storage::encodeFrame(std::uint32_t{0}, &text, cipher, *adapters);
  // Encoded with the same cipher as the first frame, so the flipped bit below is the only thing
  // wrong with it.
  const auto second = storage::encodeFrame(std::uint32_t{1}, &text, cipher, *adapters);

  struct Case {
    const char* name;
    std::vector<std::uint8_t> tail;  // after one good frame
    FrameDrop reason;
  };
  std::vector<std::uint8_t> flipped = second;
  // Index 6 lies behind the four length bytes, so the length still fits and the scan gets as far
  // as the checksum.
  flipped[6] ^= 0x01;  // a byte inside the frame: its checksum no longer matches
  const std::vector<Case> cases = {
      {"three bytes left", {1, 2, 3}, FrameDrop::shortTail},
      {"length below the smallest frame", lengthField(7), FrameDrop::badLength},
      {"length past the end", lengthField(4096), FrameDrop::pastEnd},
      {"a changed byte", flipped, FrameDrop::checksum},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> file = good;
    file.insert(file.end(), c.tail.begin(), c.tail.end());
    RecordingReporter reporter;
    auto scan = storage::scanFrames(file.data(), file.size(), cipher, *adapters, &reporter);
    EXPECT_TRUE(scan.recovered);
    // Asserted, not just expected, as are the drops below: indexing drops[0] needs exactly one
    // entry.
    ASSERT_EQ(scan.frames.size(), 1u);
    EXPECT_EQ(scan.goodBytes, good.size());
    ASSERT_EQ(reporter.drops.size(), 1u);
    EXPECT_EQ(reporter.drops[0].reason, c.reason);
    EXPECT_EQ(reporter.drops[0].offset, good.size());
    // The whole tail is dropped, not only the part that was examined: 3 bytes in the first case, 4
    // in the next two, a full frame in the last.
    EXPECT_EQ(reporter.drops[0].bytes, c.tail.size());
  }
}

TEST(FrameScan, AWholeFileIsNotReported) {
  storage::BoxCipher cipher(randomBytes(32));
  auto adapters = test::recordAdapters();
  storage::Value text = std::string("only");
  // Uses a string key where the test above uses integer keys, so both kinds pass through the scan.
  auto file = storage::encodeFrame(std::string("key"), &text, cipher, *adapters);
  RecordingReporter reporter;
  auto scan = storage::scanFrames(file.data(), file.size(), cipher, *adapters, &reporter);
  EXPECT_FALSE(scan.recovered);
  EXPECT_EQ(scan.frames.size(), 1u);
  EXPECT_TRUE(reporter.drops.empty());
}

TEST(FrameScan, TheStreamReporterWritesTheRecoveryLineAndItsCause) {
  std::ostringstream out;
  storage::StreamBoxReporter reporter(out);
  // The offset comes before the byte count in the call, but the printed line names the count
  // first; different numbers would expose a swap.
  reporter.framesDropped(FrameDrop::pastEnd, 40, 12);
  reporter.restoringCompaction();
  EXPECT_EQ(out.str(),
            "Recovering corrupted box.\nDropped 12 bytes at offset 40: past end.\n"
            "Restoring compacted file.\n");
}

}  // namespace
}  // namespace quelmor
