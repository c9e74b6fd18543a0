// Power cuts at every point of a run of saves: the file operations that a sequence of saves and
// compactions make are recorded, then the store's files are rebuilt as a power cut could leave
// them after each prefix of that record (every operation done; only flushed bytes; only flushed
// names; the last write torn at several offsets) and the store is opened on each. It must open,
// and hold the last save that returned or the one that was under way: never an older record,
// never a mix of two.
//
// QUELMOR_POWER_CUT_SAVES sets the number of saves (default 200: three compactions).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <tuple>

#include "file_trace.h"
#include "protocol/services/database_services.h"
#include "storage/box.h"
#include "storage_test_support.h"

namespace quelmor {
namespace {

using test::FileOp;
using test::FolderImage;

// Save 0 is the seed record that the first open writes; every field of save n carries n.
User saved(int n) {
  if (n == 0) return User::seed();
  std::string text = std::to_string(n);
  return User{text, "code-" + text, n % 2 ? AppState::active : AppState::inActive,
              "brand-" + text + std::string(static_cast<std::size_t>(n % 7) * 9, '.'),
              "model-" + text};
}

int savesToRun() {
  const char* text = std::getenv("QUELMOR_POWER_CUT_SAVES");
  return text ? std::max(1, std::atoi(text)) : 200;
}

struct Recording {
  std::vector<FileOp> ops;
  std::shared_ptr<test::MemoryKeyStore> keys = std::make_shared<test::MemoryKeyStore>();
};

Recording recordSaves(const std::filesystem::path& documents, int saves) {
  Recording recording;
  std::filesystem::create_directories(documents);
  test::startTrace(documents, {".box", ".boxc"});
  {
    DatabaseService db(documents, recording.keys);
    test::markTrace(FileOp::Kind::saveBegins, 0);
    db.opendb();
    test::markTrace(FileOp::Kind::saveReturns, 0);
    for (int n = 1; n <= saves; ++n) {
      test::markTrace(FileOp::Kind::saveBegins, n);
      db.updateData(saved(n));
      test::markTrace(FileOp::Kind::saveReturns, n);
    }
  }
  recording.ops = test::stopTrace();
  return recording;
}

class PowerCutTest : public ::testing::Test {
 protected:
  // Opens the store on the files and returns what it holds; fails the test when it cannot open.
  std::optional<User> openOn(const FolderImage& files) {
    for (const auto& entry : std::filesystem::directory_iterator(documents)) {
      std::filesystem::remove(entry.path());
    }
    for (const auto& [name, bytes] : files) test::writeBytes(documents / name, bytes);
    testing::internal::CaptureStderr();  // the recovery lines of the developer log
    DatabaseService db(documents, recording.keys);
    try {
      db.opendb();
    } catch (const std::exception& e) {
      testing::internal::GetCapturedStderr();
      ADD_FAILURE() << "the store does not open: " << e.what();
      return std::nullopt;
    }
    testing::internal::GetCapturedStderr();
    return db.getData();
  }

  test::TempFolder folder;
  std::filesystem::path documents = folder / "replay";
  Recording recording;
};

TEST_F(PowerCutTest, EveryCutLeavesTheLastConfirmedSaveOrTheOneUnderWay) {
  const int saves = savesToRun();
  auto started = std::chrono::steady_clock::now();
  recording = recordSaves(folder / "recorded", saves);
  std::filesystem::create_directories(documents);

  int writes = 0, flushes = 0, renames = 0, folderFlushes = 0;
  for (const FileOp& op : recording.ops) {
    writes += op.kind == FileOp::Kind::write;
    flushes += op.kind == FileOp::Kind::flushFile;
    renames += op.kind == FileOp::Kind::rename;
    folderFlushes += op.kind == FileOp::Kind::flushFolder;
  }
  // The record must hold what this test is about: every save's write and flush, compactions.
  ASSERT_GE(writes, saves);
  ASSERT_GE(flushes, saves);
  if (saves >= 200) {
    ASSERT_GE(renames, 2);
  }

  test::DiskModel disk;
  int confirmed = -1;  // the last save that returned
  int underWay = -1;   // the save started and not returned yet
  long cutPoints = 0, fileCutPoints = 0, states = 0, olderStates = 0;
  // The same files need opening once for the same expectation.
  std::set<std::tuple<int, int, FolderImage>> checked;
  auto check = [&](const FolderImage& files, const std::string& what, std::size_t at) {
    ++states;
    if (!checked.insert({confirmed, underWay, files}).second) return;
    std::optional<User> found = openOn(files);
    if (!found) {
      ADD_FAILURE() << what << " after operation " << at;
      return;
    }
    bool isConfirmed = confirmed >= 0 && *found == saved(confirmed);
    bool isUnderWay = underWay >= 0 && *found == saved(underWay);
    if (!isConfirmed && !isUnderWay) {
      ++olderStates;
      ADD_FAILURE() << what << " after operation " << at << " (save " << confirmed
                    << " returned, save " << underWay << " under way): the store holds "
                    << found->serialNumber.value_or("(none)") << "/"
                    << found->activationCode.value_or("(none)");
    }
  };

  // A cut before any operation: nothing was saved, nothing is expected but an opening store.
  for (std::size_t i = 0; i <= recording.ops.size(); ++i) {
    if (i > 0) {
      const FileOp& done = recording.ops[i - 1];
      disk.apply(done);
      if (done.kind == FileOp::Kind::saveBegins) underWay = done.save;
      if (done.kind == FileOp::Kind::saveReturns) {
        confirmed = done.save;
        underWay = -1;
      }
    }
    if (confirmed < 0 && underWay < 0) continue;  // before the first open: nothing to hold yet
    ++cutPoints;
    bool afterMarker = i > 0 && (recording.ops[i - 1].kind == FileOp::Kind::saveBegins ||
                                 recording.ops[i - 1].kind == FileOp::Kind::saveReturns);
    if (!afterMarker) ++fileCutPoints;
    check(disk.image(false, false), "every operation done", i);
    check(disk.image(false, true), "only flushed bytes", i);
    check(disk.image(true, false), "only flushed names", i);
    check(disk.image(true, true), "only flushed bytes and names", i);
    if (i < recording.ops.size() && recording.ops[i].kind == FileOp::Kind::write) {
      const FileOp& next = recording.ops[i];
      std::size_t size = next.bytes.size();
      for (std::size_t keep :
           {std::size_t{1}, std::size_t{4}, std::size_t{9}, size / 2, size - 1}) {
        if (keep == 0 || keep >= size) continue;
        check(disk.withTornWrite(next, keep, false), "write torn at byte " + std::to_string(keep),
              i);
        check(disk.withTornWrite(next, keep, true),
              "write torn at byte " + std::to_string(keep) + ", zeros after", i);
      }
    }
    if (HasFailure() && olderStates > 5) break;  // enough to see the fault
  }
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf(
      "%d saves: %zu recorded steps (%d writes, %d file flushes, %d renames, %d folder "
      "flushes, the rest creates, truncates and save markers); %ld cut points (%ld after "
      "a file operation, the others where a save began or returned), %ld cut states, "
      "%zu opened (the others repeat files already checked against the same "
      "expectation), %.1f s\n",
      saves, recording.ops.size(), writes, flushes, renames, folderFlushes, cutPoints,
      fileCutPoints, states, checked.size(), seconds);
}

}  // namespace
}  // namespace quelmor
