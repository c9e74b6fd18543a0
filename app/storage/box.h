#pragma once
// A box: a named, encrypted key-value collection held wholly in memory and kept in an append-only
// data file of frames. Opening reads the file from the start (the last frame of a key wins) and
// cuts it back to the last good frame (a file of which no frame is good is kept aside whole
// instead); every save appends one frame; superseded frames are
// dropped by compaction into a fresh copy. While open, the box holds an exclusive lock on its lock
// file, so a second process cannot open it.
//
// Files, for a box named N (used in lower case) in folder D:
//   D/n.box    data file: frames one after another, no header
//   D/n.boxc   compaction file: exists only while a compaction runs or after one was interrupted
//   D/n.lock   lock file: empty, locked while the box is open
//
// Saves are written synchronously and one at a time (a mutex orders them), so frames reach the
// file in the order of the saves, and no save runs while a compaction copies.

#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/file_lock.h"
#include "storage/box_cipher.h"
#include "storage/box_index.h"
#include "storage/box_reporter.h"
#include "storage/value_codec.h"

namespace quelmor::storage {

// Another process has the box open (its lock file is locked).
class BoxLockedError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kCompactionEof = "Could not compact box: Unexpected EOF.";

class Box {
 public:
  // The data file's extension, the same for every box.
  static constexpr const char* kDataFileExtension = "box";

  struct Files {
    std::filesystem::path data, compaction, lock;
  };
  static Files filesFor(const std::filesystem::path& folder, const std::string& name);

  // What the kept name of a data file says when not one of its frames opens (kept_aside.h).
  static constexpr const char* kUnreadableSuffix = "unreadable";

  // Opens (creating its folder and files as needed) the box name in folder. Recovery and failed
  // compactions are told to the reporter, which must outlive the box. heldLock, when given, is the
  // lock on the box's lock file that the caller took already (and kept while it read the store
  // key); otherwise the box takes it itself. Throws BoxLockedError when another process holds the
  // lock, FormatError when a good frame cannot be read, platform::FileError when a file cannot be
  // used.
  //
  // A data file of which not one frame can be read (written under another key, or damaged from
  // its first frame on) is not cut to nothing: it is kept aside whole, as
  // "<data file>.unreadable-<UTC time>" (kept_aside.h), and the box starts in a new, empty file.
  // Damage after good frames is cut off at the last good frame.
  static std::unique_ptr<Box> open(const std::string& name, const std::filesystem::path& folder,
                                   const BoxCipher& cipher,
                                   std::shared_ptr<const AdapterRegistry> adapters,
                                   BoxReporter& reporter = developerLogBoxReporter(),
                                   std::unique_ptr<platform::ExclusiveFileLock> heldLock = nullptr);

  // The text of BoxLockedError for the box name whose lock file is lock.
  static std::string lockedMessage(const std::string& name, const std::filesystem::path& lock);
  ~Box();
  Box(const Box&) = delete;
  Box& operator=(const Box&) = delete;

  const std::string& name() const { return name_; }
  const Files& files() const { return files_; }

  std::size_t length() const;
  std::vector<BoxKey> keys() const;  // in key order
  // The stored value itself (nullptr when the key is absent); valid until the key is saved again.
  Value* get(const BoxKey& key);
  // The value at the first key in key order. Throws std::out_of_range on an empty box.
  Value& first();

  // Saves value under the next automatic key (the highest integer key plus 1) and returns it.
  std::uint32_t add(Value value);
  // Saves value under key: memory first, then one frame appended to the data file. When the
  // append fails, the key's previous entry is restored and the error is thrown.
  void put(const BoxKey& key, Value value);

  // Closes the files and lets go of the lock (ExclusiveFileLock::release). The box cannot be used
  // afterwards.
  void close();
  bool isOpen() const;

  // The in-memory figures (for tests, tools and benchmarks).
  std::size_t supersededCount() const;
  std::int64_t autoKey() const;
  std::uint64_t writeOffset() const;

 private:
  Box(std::string name, Files files, const BoxCipher& cipher,
      std::shared_ptr<const AdapterRegistry> adapters, BoxReporter& reporter);
  void openDataFile();
  void append(const BoxKey& key, Value value);
  void compact();
  void compactOrReport();

  mutable std::mutex mutex_;
  std::string name_;
  Files files_;
  BoxCipher cipher_;
  std::shared_ptr<const AdapterRegistry> adapters_;
  BoxReporter& reporter_;
  std::unique_ptr<platform::ExclusiveFileLock> lock_;
  platform::File reader_;
  platform::File writer_;
  BoxIndex index_;
  std::uint64_t writeOffset_ = 0;
};

}  // namespace quelmor::storage
