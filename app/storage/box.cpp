#include "storage/box.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "storage/kept_aside.h"

namespace quelmor::storage {

namespace {

constexpr std::size_t kCopyBufferSize = 64000;

std::string lowerCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool fileExists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

void throwFileError(const std::string& what, const std::filesystem::path& path,
                    const std::error_code& error) {
  throw platform::FileError(what + " " + platform::pathText(path) + ": " + error.message());
}

}  // namespace

Box::Files Box::filesFor(const std::filesystem::path& folder, const std::string& name) {
  std::string base = lowerCase(name);
  Files files;
  files.data = folder / (base + "." + kDataFileExtension);
  files.compaction = files.data;
  files.compaction += "c";
  files.lock = folder / (base + ".lock");
  return files;
}

Box::Box(std::string name, Files files, const BoxCipher& cipher,
         std::shared_ptr<const AdapterRegistry> adapters, BoxReporter& reporter)
    : name_(std::move(name)),
      files_(std::move(files)),
      cipher_(cipher),
      adapters_(std::move(adapters)),
      reporter_(reporter) {}

std::string Box::lockedMessage(const std::string& name, const std::filesystem::path& lock) {
  return "The box \"" + lowerCase(name) + "\" is open in another process (" +
         platform::pathText(lock) + " is locked).";
}

std::unique_ptr<Box> Box::open(const std::string& name, const std::filesystem::path& folder,
                               const BoxCipher& cipher,
                               std::shared_ptr<const AdapterRegistry> adapters,
                               BoxReporter& reporter,
                               std::unique_ptr<platform::ExclusiveFileLock> heldLock) {
  std::filesystem::path home = folder;
  if (!home.has_filename() && home.has_relative_path()) home = home.parent_path();  // "D\" -> "D"
  platform::createPrivateFolders(home);
  std::error_code error;

  std::unique_ptr<Box> box(
      new Box(lowerCase(name), filesFor(home, name), cipher, std::move(adapters), reporter));
  const Files& files = box->files_;

  // The lock comes first: a second copy of the program must fail before it touches the data or
  // compaction file that the running copy may be working on.
  box->lock_ = heldLock ? std::move(heldLock) : platform::ExclusiveFileLock::tryAcquire(files.lock);
  if (!box->lock_) throw BoxLockedError(lockedMessage(box->name_, files.lock));

  if (fileExists(files.compaction)) {
    if (fileExists(files.data)) {
      // A compaction was interrupted before its rename; the data file is whole.
      std::filesystem::remove(files.compaction, error);
      if (error) throwFileError("cannot delete", files.compaction, error);
    } else {
      reporter.restoringCompaction();
      platform::replaceFile(files.compaction, files.data);
    }
  }
  bool dataFileExisted = fileExists(files.data);
  box->openDataFile();
  // A new data file's name is put on the disk as well: without it a power cut could take the
  // file away with every frame later flushed into it.
  if (!dataFileExisted) platform::flushFolder(home);

  std::string bytes(static_cast<std::size_t>(box->reader_.size()), '\0');
  bytes.resize(box->reader_.readAt(0, bytes.data(), bytes.size()));
  // Where the scan stops is told to the reporter only once it is known what happens to the file.
  struct Stop : FrameReporter {
    void framesDropped(FrameDrop why, std::uint64_t at, std::uint64_t count) override {
      reason = why;
      offset = at;
      bytes = count;
    }
    FrameDrop reason{};
    std::uint64_t offset = 0, bytes = 0;
  } stop;
  FrameScan scan = scanFrames(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                              box->cipher_, *box->adapters_, &stop);
  if (scan.recovered && scan.frames.empty()) {
    // Not one frame opens under this key: a file of another key (which that key may still open)
    // or one damaged from its first frame on. Cutting it would lose it all; it is kept whole and
    // the box starts in a new file.
    box->reader_.close();
    box->writer_.close();
    std::filesystem::path keptAs;
    try {
      keptAs = keepAside(files.data, kUnreadableSuffix);
    } catch (const std::exception& e) {
      throw platform::FileError("The store key opens no frame of " +
                                platform::pathText(files.data) +
                                ", and it could not be kept aside: " + e.what());
    }
    box->openDataFile();
    platform::flushFolder(home);
    reporter.keptAside(stop.reason, stop.bytes, keptAs);
    return box;
  }
  if (scan.recovered) reporter.framesDropped(stop.reason, stop.offset, stop.bytes);
  for (Frame& frame : scan.frames) box->index_.apply(std::move(frame));
  box->writeOffset_ = scan.goodBytes;
  if (scan.recovered) {
    box->writer_.truncate(scan.goodBytes);
  }
  return box;
}

Box::~Box() {
  try {
    close();
  } catch (...) {
    // Closing on destruction is best effort; the lock ends with the handle in any case.
  }
}

void Box::openDataFile() {
  writer_ = platform::File::open(files_.data, platform::File::Mode::readWrite);  // creates it
  reader_ = platform::File::open(files_.data, platform::File::Mode::read);
}

std::size_t Box::length() const {
  std::lock_guard guard(mutex_);
  return index_.entries.size();
}

std::vector<BoxKey> Box::keys() const {
  std::lock_guard guard(mutex_);
  std::vector<BoxKey> keys;
  for (const auto& [key, entry] : index_.entries) keys.push_back(key);
  return keys;
}

Value* Box::get(const BoxKey& key) {
  std::lock_guard guard(mutex_);
  auto it = index_.entries.find(key);
  return it == index_.entries.end() ? nullptr : &it->second.value;
}

Value& Box::first() {
  std::lock_guard guard(mutex_);
  if (index_.entries.empty()) throw std::out_of_range("The box \"" + name_ + "\" is empty.");
  return index_.entries.begin()->second.value;
}

std::uint32_t Box::add(Value value) {
  std::lock_guard guard(mutex_);
  auto key = static_cast<std::uint32_t>(index_.autoKey + 1);
  append(key, std::move(value));
  return key;
}

void Box::put(const BoxKey& key, Value value) {
  std::lock_guard guard(mutex_);
  append(key, std::move(value));
}

void Box::append(const BoxKey& key, Value value) {
  if (!lock_) throw std::logic_error("The box \"" + name_ + "\" is closed.");
  std::vector<std::uint8_t> frame = encodeFrame(key, &value, cipher_, *adapters_);

  // Memory first, so readers see the new value; undone if the file does not take the frame.
  auto it = index_.entries.find(key);
  std::optional<BoxEntry> previousEntry;
  if (it != index_.entries.end()) previousEntry = it->second;
  std::size_t previousSuperseded = index_.superseded;
  std::int64_t previousAutoKey = index_.autoKey;
  index_.apply(
      Frame{key, std::move(value), writeOffset_, static_cast<std::uint32_t>(frame.size())});

  try {
    if (!writer_.isOpen()) openDataFile();  // after a compaction that could not reopen it
    writer_.writeAt(writeOffset_, frame.data(), frame.size());
    // A save that returned must survive a power cut: the frame is on the disk before we return.
    writer_.flushData();
  } catch (...) {
    if (previousEntry) {
      index_.entries[key] = std::move(*previousEntry);
    } else {
      index_.entries.erase(key);
    }
    index_.superseded = previousSuperseded;
    index_.autoKey = previousAutoKey;
    // Part of the frame may have reached the file: cut it off so later frames follow the last
    // good one directly.
    try {
      if (writer_.isOpen()) writer_.truncate(writeOffset_);
    } catch (...) {
    }
    throw;
  }
  writeOffset_ += frame.size();
  if (compactionDue(index_.superseded, index_.entries.size())) compactOrReport();
}

void Box::compactOrReport() {
  try {
    compact();
  } catch (const std::exception& e) {
    // The save itself is on disk; the file stays uncompacted and the next save tries again.
    std::error_code ignored;
    std::filesystem::remove(files_.compaction, ignored);
    reporter_.compactionFailed(e.what());
    try {
      if (!writer_.isOpen()) openDataFile();
    } catch (...) {
    }
  }
}

void Box::compact() {
  std::vector<BoxEntry*> live;
  for (auto& [key, entry] : index_.entries) live.push_back(&entry);
  std::sort(live.begin(), live.end(),
            [](const BoxEntry* a, const BoxEntry* b) { return a->offset < b->offset; });

  // Each live frame is copied unchanged (same vector, ciphertext and checksum).
  platform::File copy =
      platform::File::open(files_.compaction, platform::File::Mode::createTruncate);
  std::vector<std::uint8_t> buffer(kCopyBufferSize);
  std::vector<std::uint8_t> pending;
  pending.reserve(kCopyBufferSize);
  std::uint64_t copied = 0;
  auto flushPending = [&] {
    copy.writeAt(copied, pending.data(), pending.size());
    copied += pending.size();
    pending.clear();
  };
  for (const BoxEntry* entry : live) {
    std::uint64_t done = 0;
    while (done < entry->length) {
      std::size_t want = static_cast<std::size_t>(
          std::min<std::uint64_t>(entry->length - done, kCopyBufferSize - pending.size()));
      std::size_t got = reader_.readAt(entry->offset + done, buffer.data(), want);
      if (got < want) throw FormatError(kCompactionEof);
      pending.insert(pending.end(), buffer.begin(), buffer.begin() + static_cast<long>(got));
      done += got;
      if (pending.size() == kCopyBufferSize) flushPending();
    }
  }
  flushPending();
  copy.flushToDisk();  // the copy must be whole on disk before it replaces the data file
  copy.close();

  reader_.close();
  writer_.close();
  try {
    // The rename itself is put on the disk too, so a power cut leaves the old or the new file.
    platform::replaceFile(files_.compaction, files_.data);
  } catch (const platform::FileError& e) {
    openDataFile();
    throw platform::FileError(std::string("Could not compact box: ") + e.what());
  }
  std::uint64_t offset = 0;
  for (BoxEntry* entry : live) {
    entry->offset = offset;
    offset += entry->length;
  }
  writeOffset_ = offset;
  index_.superseded = 0;
  openDataFile();
}

void Box::close() {
  std::lock_guard guard(mutex_);
  if (!lock_) return;
  reader_.close();
  writer_.close();
  lock_->release();
  lock_.reset();
}

bool Box::isOpen() const {
  std::lock_guard guard(mutex_);
  return lock_ != nullptr;
}

std::size_t Box::supersededCount() const {
  std::lock_guard guard(mutex_);
  return index_.superseded;
}

std::int64_t Box::autoKey() const {
  std::lock_guard guard(mutex_);
  return index_.autoKey;
}

std::uint64_t Box::writeOffset() const {
  std::lock_guard guard(mutex_);
  return writeOffset_;
}

}  // namespace quelmor::storage
