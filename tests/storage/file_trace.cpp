// The recording wrappers: this program's own definitions of the file calls come before the C
// library's, record what concerns the traced files, and hand every call on to the real one.

#undef _FORTIFY_SOURCE  // the fortified inline open() would stand in the way of the wrapper
#include "file_trace.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <stdexcept>

namespace quelmor::test {

namespace {

// Intercepts file calls and keeps them as one process-wide list of FileOps, which DiskModel later
// replays in the same order to work out folder contents. The wrappers for writing, resizing and
// renaming make the real call first and record it only on success, so failed calls leave no entry.
// Calls on a descriptor are traced back to a file name through /proc, calls on a path by the path
// itself. A test calls startTrace, runs the store, and takes the list with stopTrace.
std::mutex traceMutex;
bool tracing = false;
std::filesystem::path tracedFolder;
std::vector<std::string> tracedExtensions;
std::vector<FileOp> trace;

// RTLD_NEXT searches the objects after this one, so the wrapper finds the library's function and
// not itself; a plain lookup by name would recurse.
template <typename Fn>
Fn real(const char* name) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, name));
}

// The name inside the traced folder, or nothing when the path is not a traced file.
std::optional<std::string> tracedName(const std::filesystem::path& path) {
  // The path is compared as written, without resolving links or relative parts, so callers must
  // use the canonical folder path that startTrace stores.
  if (path.parent_path() != tracedFolder) return std::nullopt;
  std::string name = path.filename().string();
  for (const auto& extension : tracedExtensions) {
    // The name must be longer than the extension: with ".box", "user.box" matches from position 4,
    // but a file named just ".box" does not.
    if (name.size() > extension.size() &&
        name.compare(name.size() - extension.size(), extension.size(), extension) == 0) {
      return name;
    }
  }
  return std::nullopt;
}

// Reads the descriptor's current name from the kernel, so writes after a rename are recorded under
// the new name. A failure gives an empty path, which tracedName rejects.
std::filesystem::path pathOf(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  // readlink adds no terminating zero, so the string is built from the returned length.
  ssize_t n = ::readlink(link, target, sizeof target - 1);
  return n > 0 ? std::filesystem::path(std::string(target, static_cast<std::size_t>(n)))
               : std::filesystem::path();
}

bool isTracing() {
  std::lock_guard guard(traceMutex);
  return tracing;
}

void add(FileOp op) {
  std::lock_guard guard(traceMutex);
  // Checked again under the lock, since tracing may have stopped after the caller's own isTracing
  // check; such a late operation is dropped.
  if (tracing) trace.push_back(std::move(op));
}

// Tells a folder flush from a file flush by the descriptor's type, because both arrive through the
// same calls. fsync and fdatasync give the same record.
void recordFlush(int fd) {
  if (!isTracing()) return;
  struct stat info {};
  if (::fstat(fd, &info) != 0) return;
  std::filesystem::path path = pathOf(fd);
  if (S_ISDIR(info.st_mode)) {
    if (path == tracedFolder) add({FileOp::Kind::flushFolder, "", "", 0, "", 0});
  } else if (auto name = tracedName(path)) {
    add({FileOp::Kind::flushFile, *name, "", 0, "", 0});
  }
}

}  // namespace

void startTrace(const std::filesystem::path& folder, std::vector<std::string> extensions) {
  std::lock_guard guard(traceMutex);
  // Resolves links so that the folder equals the targets read from /proc; it throws when the
  // folder does not exist, before tracing begins.
  tracedFolder = std::filesystem::canonical(folder);
  tracedExtensions = std::move(extensions);
  trace.clear();
  tracing = true;
}

std::vector<FileOp> stopTrace() {
  std::lock_guard guard(traceMutex);
  tracing = false;
  return std::move(trace);
}

// Markers go into the same list as the file operations, so their position shows which operations
// lie between a save's start and its return.
void markTrace(FileOp::Kind kind, int save) { add({kind, "", "", 0, "", save}); }

}  // namespace quelmor::test

using quelmor::test::FileOp;
namespace trace = quelmor::test;

extern "C" int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  // The mode argument is read only with O_CREAT, as reading an argument the caller did not pass is
  // undefined.
  if ((flags & O_CREAT) != 0) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  static auto realOpen = trace::real<int (*)(const char*, int, ...)>("open");
  std::optional<std::string> name;
  bool existed = false;
  if (trace::isTracing() && (name = trace::tracedName(path))) {
    struct stat info {};
    // Must run before the real open: afterwards a file made by O_CREAT exists too, and a create
    // could not be told from an open.
    existed = ::lstat(path, &info) == 0;
  }
  int fd = realOpen(path, flags, mode);
  if (fd >= 0 && name) {
    // A new file counts as a create even with O_TRUNC, as it is empty already. An existing file
    // opened without O_TRUNC records nothing.
    if (!existed && (flags & O_CREAT) != 0) {
      trace::add({FileOp::Kind::create, *name, "", 0, "", 0});
    } else if ((flags & O_TRUNC) != 0) {
      trace::add({FileOp::Kind::truncate, *name, "", 0, "", 0});
    }
  }
  return fd;
}

extern "C" ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
  static auto realPwrite = trace::real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  ssize_t written = realPwrite(fd, data, size, offset);
  if (written > 0 && trace::isTracing()) {
    if (auto name = trace::tracedName(trace::pathOf(fd))) {
      // Keeps only the bytes that were accepted: a call for 100 bytes that returns 60 records 60.
      trace::add({FileOp::Kind::write, *name, "", static_cast<std::uint64_t>(offset),
                  std::string(static_cast<const char*>(data), static_cast<std::size_t>(written)),
                  0});
    }
  }
  return written;
}

extern "C" int ftruncate(int fd, off_t size) {
  static auto realTruncate = trace::real<int (*)(int, off_t)>("ftruncate");
  int result = realTruncate(fd, size);
  if (result == 0 && trace::isTracing()) {
    if (auto name = trace::tracedName(trace::pathOf(fd))) {
      trace::add({FileOp::Kind::truncate, *name, "", static_cast<std::uint64_t>(size), "", 0});
    }
  }
  return result;
}

extern "C" int fdatasync(int fd) {
  trace::recordFlush(fd);
  static auto realFlush = trace::real<int (*)(int)>("fdatasync");
  return realFlush(fd);
}

extern "C" int fsync(int fd) {
  trace::recordFlush(fd);
  static auto realFlush = trace::real<int (*)(int)>("fsync");
  return realFlush(fd);
}

extern "C" int rename(const char* from, const char* to) {
  static auto realRename = trace::real<int (*)(const char*, const char*)>("rename");
  int result = realRename(from, to);
  if (result == 0 && trace::isTracing()) {
    auto fromName = trace::tracedName(from);
    auto toName = trace::tracedName(to);
    if (fromName && toName) {
      trace::add({FileOp::Kind::rename, *fromName, *toName, 0, "", 0});
    } else if (fromName || toName) {
      // A FileOp can only name files inside the traced folder, so a half-traced rename has no
      // record that could be replayed.
      throw std::logic_error("a rename between a traced and an untraced file");
    }
  }
  return result;
}

extern "C" int unlink(const char* path) {
  static auto realUnlink = trace::real<int (*)(const char*)>("unlink");
  int result = realUnlink(path);
  if (result == 0 && trace::isTracing()) {
    if (auto name = trace::tracedName(path))
      trace::add({FileOp::Kind::unlink, *name, "", 0, "", 0});
  }
  return result;
}

// std::filesystem::remove goes through the C library's remove(), which unlinks inside the
// library where the wrapper above cannot see it.
extern "C" int remove(const char* path) {
  static auto realRemove = trace::real<int (*)(const char*)>("remove");
  int result = realRemove(path);
  if (result == 0 && trace::isTracing()) {
    if (auto name = trace::tracedName(path))
      trace::add({FileOp::Kind::unlink, *name, "", 0, "", 0});
  }
  return result;
}

namespace quelmor::test {

// Names point to inode numbers and contents belong to inodes, so a rename moves a name without
// touching seen or flushed bytes. Replay has to include a file's create: a write, truncate, flush
// or rename of an unknown name throws from at().
void DiskModel::apply(const FileOp& op) {
  switch (op.kind) {
    case FileOp::Kind::create:
      names_[op.path] = nextInode_;
      inodes_[nextInode_++];
      break;
    case FileOp::Kind::write: {
      std::string& seen = inodes_.at(names_.at(op.path)).seen;
      // Grows the file but never shrinks it. With 10 bytes seen, 4 bytes at offset 12 give size
      // 16, and bytes 10 and 11 are zeros.
      if (seen.size() < op.offset + op.bytes.size()) seen.resize(op.offset + op.bytes.size(), '\0');
      seen.replace(op.offset, op.bytes.size(), op.bytes);
      break;
    }
    case FileOp::Kind::truncate:
      inodes_.at(names_.at(op.path)).seen.resize(op.offset, '\0');
      break;
    case FileOp::Kind::flushFile: {
      Inode& inode = inodes_.at(names_.at(op.path));
      inode.flushed = inode.seen;
      break;
    }
    case FileOp::Kind::flushFolder:
      flushedNames_ = names_;
      break;
    case FileOp::Kind::rename:
      names_[op.to] = names_.at(op.path);
      names_.erase(op.path);
      break;
    case FileOp::Kind::unlink:
      // Only the name goes; the inode stays, because flushedNames_ may still point to it and
      // image() looks it up there.
      names_.erase(op.path);
      break;
    case FileOp::Kind::saveBegins:
    case FileOp::Kind::saveReturns:
      break;
  }
}

// The two flags are independent: a flushed name whose file was never flushed appears with empty
// content when both are true.
FolderImage DiskModel::image(bool onlyFlushedNames, bool onlyFlushedBytes) const {
  FolderImage files;
  for (const auto& [name, inode] : onlyFlushedNames ? flushedNames_ : names_) {
    const Inode& node = inodes_.at(inode);
    files[name] = onlyFlushedBytes ? node.flushed : node.seen;
  }
  return files;
}

FolderImage DiskModel::withTornWrite(const FileOp& op, std::size_t keep, bool zeroFill) const {
  FileOp torn = op;
  torn.bytes = op.bytes.substr(0, keep);
  // For 100 bytes with keep 40, this gives 40 real bytes and 60 zeros; without it, the other 60
  // positions keep what the file held before, or lie past its end.
  if (zeroFill) torn.bytes.resize(op.bytes.size(), '\0');
  // Works on a copy, so one model can be asked about many tears of the same write.
  DiskModel after = *this;
  after.apply(torn);
  return after.image(false, false);
}

}  // namespace quelmor::test
