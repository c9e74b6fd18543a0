#pragma once
// A record of what the record store asked of the file system, and the files as a power cut could
// leave them at any point of that record.
//
// The store's file access goes through the operating system's calls (open, pwrite, ftruncate,
// fdatasync, fsync, rename, unlink); file_trace.cpp wraps them in this test program, so a
// running store is recorded without any change to it. Only files in the traced folder whose
// names end in one of the traced extensions are recorded.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quelmor::test {

struct FileOp {
  enum class Kind {
    create,       // a new, empty file under path
    write,        // bytes at offset
    truncate,     // cut or extended to size
    flushFile,    // fsync / fdatasync: the file's bytes are on the disk
    flushFolder,  // fsync of the folder: its names are on the disk
    rename,       // path moved over to
    unlink,       // path removed
    saveBegins,   // marker: save number n starts
    saveReturns,  // marker: save number n returned (it is confirmed)
  };
  Kind kind;
  std::string path;          // file name inside the folder
  std::string to;            // rename: the new name
  std::uint64_t offset = 0;  // write: where; truncate: the new size
  std::string bytes;         // write: what
  int save = 0;              // markers
};

// Starts recording operations on files in folder whose names end in one of extensions.
void startTrace(const std::filesystem::path& folder, std::vector<std::string> extensions);
// Stops recording and hands over what was recorded.
std::vector<FileOp> stopTrace();
// Adds a marker to the running trace.
void markTrace(FileOp::Kind kind, int save);

// The folder's files: name -> content.
using FolderImage = std::map<std::string, std::string>;

// Replays a trace step by step, keeping both what the programs saw (every operation done) and
// what the disk is sure to hold (file bytes up to their last flush, names up to the folder's
// last flush).
class DiskModel {
 public:
  void apply(const FileOp& op);
  // The files after a cut now. onlyFlushedNames: a create, rename or unlink not followed by a
  // flush of the folder is lost; onlyFlushedBytes: bytes not followed by a flush of their file
  // are lost. With both false, every operation so far reached the disk.
  FolderImage image(bool onlyFlushedNames, bool onlyFlushedBytes) const;
  // Every operation so far, then the write op torn: only its first keep bytes arrived, and, when
  // zeroFill, the rest of its range reads as zeros (the size reached the disk, the data not).
  FolderImage withTornWrite(const FileOp& op, std::size_t keep, bool zeroFill) const;

 private:
  struct Inode {
    std::string seen, flushed;
  };
  std::map<int, Inode> inodes_;
  std::map<std::string, int> names_, flushedNames_;
  int nextInode_ = 0;
};

}  // namespace quelmor::test
