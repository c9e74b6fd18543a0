// Box behaviour beyond the vector files: compaction, interrupted compaction, the lock, failing
// writes and text keys.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "base/crypto_bytes.h"
#include "platform/file_lock.h"
#include "storage/box.h"
#include "storage_test_support.h"
#include "vectors.h"

namespace quelmor {
namespace {

using storage::Box;
using storage::BoxCipher;

// Drives storage::Box through its file on disk and compares what the box reports with the raw
// bytes and frames found there. A save appends a frame and the one it replaces stays behind as
// superseded, until compaction rewrites the file with the live frames alone. The key comes from
// the vector file, and the frame scan uses the same key as the boxes under test. A box holds a
// lock while it is open, so tests close it or let it go out of scope before they open the folder
// again. Failures are provoked with damaged bytes, a blocked path, another key and forked child
// processes.
BoxCipher testCipher() {
  return BoxCipher(test::hexBytes(test::readVectorJson("box/box.json")["key_hex"]));
}

// Parses the file itself instead of asking a box, so it also works while one is open. Superseded
// frames are counted too, and a file that would need recovery fails the test.
std::size_t framesInFile(const std::filesystem::path& file) {
  std::string bytes = test::fileBytes(file);
  auto adapters = test::recordAdapters();
  auto scan = storage::scanFrames(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                                  testCipher(), *adapters);
  EXPECT_FALSE(scan.recovered);
  return scan.frames.size();
}

// Each field depends on n, so a record left over from an earlier save never equals the expected
// one. For n = 2 the fields are "2", "code-2", inActive, "brand-2" and "model-2".
User numbered(int n) {
  std::string text = std::to_string(n);
  return User{text, "code-" + text, n % 2 ? AppState::active : AppState::inActive, "brand-" + text,
              "model-" + text};
}

// The first entry must be a User record: std::get throws std::bad_variant_access for any other
// kind of value.
User storedUser(Box& box) { return *std::get<storage::CustomObject>(box.first()).as<User>(); }

class BoxTest : public ::testing::Test {
 protected:
  // Boxes opened this way share one reporter, so messages collects the reports of all boxes in a
  // test; an empty text at the end means that none of them reported anything.
  std::unique_ptr<Box> open() {
    return Box::open("User", folder.path(), testCipher(), adapters, reporter);
  }

  // Members are initialised in the order of declaration: files is computed from folder, and
  // reporter refers to messages, so folder and messages must stay ahead of them.
  test::TempFolder folder;
  std::shared_ptr<storage::AdapterRegistry> adapters = test::recordAdapters();
  std::ostringstream messages;
  storage::StreamBoxReporter reporter{messages};
  Box::Files files = Box::filesFor(folder.path(), "User");
};

TEST(CompactionRule, FollowsVectorTable) {
  auto rules = test::readVectorJson("box/box.json")["compaction_rule"];
  for (const auto& c : rules) {
    EXPECT_EQ(storage::compactionDue(c["superseded"], c["live_keys"]), c["due"].get<bool>())
        << c.dump();
  }
}

TEST_F(BoxTest, FileNamesUseTheLowerCaseNameAndTheFixedExtension) {
  EXPECT_EQ(files.data.filename(), "user.box");
  EXPECT_EQ(files.compaction.filename(), "user.boxc");
  EXPECT_EQ(files.lock.filename(), "user.lock");
}

TEST_F(BoxTest, CompactionScenarioOfTheVectors) {
  auto scenario = test::readVectorJson("box/box.json")["compaction_scenario"];
  auto box = open();
  int saves = 0;
  for (const auto& step : scenario) {
    // The vector gives a running total, not a number of further saves, so the inner loop goes on
    // from where the last step stopped.
    int target = step["saves"];
    for (; saves < target; ++saves) {
      // The first save creates key 0 and the later ones overwrite it, so there is one live key
      // throughout and each later save supersedes one frame.
      if (saves == 0) {
        EXPECT_EQ(box->add(toStoreValue(numbered(saves))), 0u);
      } else {
        box->put(std::uint32_t{0}, toStoreValue(numbered(saves)));
      }
    }
    SCOPED_TRACE("after " + std::to_string(target) + " saves");
    EXPECT_EQ(framesInFile(files.data), step["frames_in_file"].get<std::size_t>());
    EXPECT_EQ(box->supersededCount(), step["superseded"].get<std::size_t>());
    EXPECT_EQ(box->writeOffset(), std::filesystem::file_size(files.data));
    EXPECT_FALSE(std::filesystem::exists(files.compaction));
  }
  EXPECT_EQ(storedUser(*box), numbered(saves - 1));
  box->close();
  auto reopened = open();
  EXPECT_EQ(storedUser(*reopened), numbered(saves - 1));
  EXPECT_EQ(messages.str(), "");
}

TEST_F(BoxTest, SupersededFramesReadAtOpenCountTowardsCompaction) {
  {
    auto box = open();
    box->add(toStoreValue(numbered(0)));
    // One add and 60 puts make 61 frames, of which 60 are superseded: the largest number that does
    // not yet trigger compaction with one live key.
    for (int i = 1; i < 61; ++i) box->put(std::uint32_t{0}, toStoreValue(numbered(i)));
    EXPECT_EQ(box->supersededCount(), 60u);
  }
  auto box = open();
  EXPECT_EQ(box->supersededCount(), 60u);
  EXPECT_EQ(framesInFile(files.data), 61u);
  // This box has superseded only one frame itself. Compaction runs now because the 60 counted at
  // open bring the total to 61.
  box->put(std::uint32_t{0}, toStoreValue(numbered(61)));
  EXPECT_EQ(framesInFile(files.data), 1u);
  EXPECT_EQ(box->supersededCount(), 0u);
}

TEST_F(BoxTest, CompactionKeepsLiveFramesInOffsetOrderAndUnchanged) {
  // The keys are written in the order b, 7, a, which differs from their sorted order, so the
  // comparison of bytes below tells offset order from key order.
  auto box = open();
  box->put(std::string("b"), std::string("text at b"));
  box->put(std::uint32_t{7}, toStoreValue(numbered(7)));
  box->put(std::string("a"), std::monostate{});
  std::string firstThree = test::fileBytes(files.data);
  for (int i = 0; i < 61; ++i) box->put(std::uint32_t{9}, toStoreValue(numbered(i)));
  // 60 superseded frames of key 9 did not trigger; one more does.
  EXPECT_EQ(framesInFile(files.data), 64u);
  // Of the 65 frames now written, 61 are superseded; the three untouched ones and the newest frame
  // of key 9 remain.
  box->put(std::uint32_t{9}, toStoreValue(numbered(100)));
  EXPECT_EQ(framesInFile(files.data), 4u);
  std::string compacted = test::fileBytes(files.data);
  EXPECT_EQ(compacted.substr(0, firstThree.size()), firstThree);  // copied byte for byte
  // The highest integer key survives compaction and reopening, which is why the add at the end of
  // the test gets key 10.
  EXPECT_EQ(box->autoKey(), 9);
  box->close();

  auto reopened = open();
  // Integer keys come before text keys, each group in ascending order, whatever the order of the
  // frames in the file.
  EXPECT_EQ(reopened->keys(), (std::vector<storage::BoxKey>{std::uint32_t{7}, std::uint32_t{9},
                                                            std::string("a"), std::string("b")}));
  EXPECT_EQ(std::get<std::string>(*reopened->get(std::string("b"))), "text at b");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(*reopened->get(std::string("a"))));
  EXPECT_EQ(*std::get<storage::CustomObject>(*reopened->get(std::uint32_t{9})).as<User>(),
            numbered(100));
  EXPECT_EQ(reopened->add(std::string("next")), 10u);
}

TEST_F(BoxTest, LeftoverCompactionFileNextToTheDataFileIsDeleted) {
  {
    auto box = open();
    box->add(toStoreValue(numbered(1)));
  }
  test::writeBytes(files.compaction, "half a compaction");
  auto box = open();
  EXPECT_FALSE(std::filesystem::exists(files.compaction));
  EXPECT_EQ(storedUser(*box), numbered(1));
  EXPECT_EQ(messages.str(), "");
}

TEST_F(BoxTest, CompactionFileWithoutDataFileIsRestored) {
  {
    auto box = open();
    box->add(toStoreValue(numbered(1)));
    box->put(std::uint32_t{0}, toStoreValue(numbered(2)));
  }
  // Leaves the state of a compaction that stopped after the old data file was gone and before the
  // new one got its name.
  std::filesystem::rename(files.data, files.compaction);
  auto box = open();
  EXPECT_EQ(messages.str(), "Restoring compacted file.\n");
  EXPECT_FALSE(std::filesystem::exists(files.compaction));
  EXPECT_EQ(storedUser(*box), numbered(2));
  // The restored file is scanned like any other: it holds two frames for key 0, so one counts as
  // superseded.
  EXPECT_EQ(box->supersededCount(), 1u);
}

// The files of the box's folder whose names begin with prefix.
std::vector<std::filesystem::path> filesStartingWith(const std::filesystem::path& folder,
                                                     const std::string& prefix) {
  std::vector<std::filesystem::path> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    // rfind with position 0 can match only at the start of the name, so this is a test for a
    // prefix.
    if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
  }
  // A directory iterator gives no fixed order; sorting makes the result repeatable.
  std::sort(found.begin(), found.end());
  return found;
}

// A file none of whose frames the key opens is not cut to nothing (another key may still open
// it): it is kept aside whole and the box starts empty in a new file.
TEST_F(BoxTest, OpeningUnderAnotherKeyKeepsTheFileAsideAndStartsEmpty) {
  {
    auto box = open();
    box->add(toStoreValue(numbered(1)));
    box->put(std::uint32_t{0}, toStoreValue(numbered(2)));
  }
  const std::string written = test::fileBytes(files.data);
  // A frame's checksum continues from the checksum of the key, so under another key even undamaged
  // frames fail at offset 0.
  BoxCipher other(randomBytes(32));
  {
    auto box = Box::open("User", folder.path(), other, adapters, reporter);
    EXPECT_EQ(box->length(), 0u);
    EXPECT_EQ(box->autoKey(), -1);
    EXPECT_EQ(std::filesystem::file_size(files.data), 0u);
    const auto kept = filesStartingWith(folder.path(), "user.box.unreadable-");
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(test::fileBytes(kept[0]), written);
    EXPECT_EQ(messages.str(), "The store key opens no frame of the box file (" +
                                  std::to_string(written.size()) +
                                  " bytes, checksum mismatch at offset 0); it is kept as " +
                                  kept[0].string() + " and the box starts empty.\n");
    box->add(toStoreValue(numbered(3)));  // the new file takes saves as usual
  }
  // Put back, the kept file opens under its own key with every record.
  const auto kept = filesStartingWith(folder.path(), "user.box.unreadable-");
  ASSERT_EQ(kept.size(), 1u);
  // The rename replaces the new file along with the record saved in it. The inner scope has closed
  // that box by now, so its lock is free.
  std::filesystem::rename(kept[0], files.data);
  auto box = open();
  EXPECT_EQ(storedUser(*box), numbered(2));
}

// The same for a file whose very first frame is damaged: the good frames behind it stay in the
// kept file, where the tool can still read them.
TEST_F(BoxTest, AFirstFrameThatFailsItsCheckKeepsTheWholeFileAside) {
  {
    auto box = open();
    box->add(toStoreValue(numbered(1)));
    box->put(std::uint32_t{0}, toStoreValue(numbered(2)));
  }
  std::string bytes = test::fileBytes(files.data);
  // Byte 20 lies behind the four length bytes, so the length stays right and the frame fails on
  // its checksum.
  bytes[20] = static_cast<char>(bytes[20] ^ 0x01);
  test::writeBytes(files.data, bytes);
  auto box = open();
  EXPECT_EQ(box->length(), 0u);
  EXPECT_EQ(std::filesystem::file_size(files.data), 0u);
  const auto kept = filesStartingWith(folder.path(), "user.box.unreadable-");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(test::fileBytes(kept[0]), bytes);
}

// Damage after good frames: the file is cut back to the last good frame
// and nothing is kept aside.
TEST_F(BoxTest, DamageAfterGoodFramesIsCutOffAndNothingIsKeptAside) {
  {
    auto box = open();
    box->add(toStoreValue(numbered(1)));
    box->put(std::uint32_t{0}, toStoreValue(numbered(2)));
  }
  std::string bytes = test::fileBytes(files.data);
  std::size_t firstLength = 0;
  // The length is stored low byte first, so it is read from byte 3 down: 100, 1, 0, 0 gives 1 *
  // 256 + 100 = 356. It covers the whole frame, so it is also the offset of the second one.
  for (int i = 3; i >= 0; --i) {
    firstLength =
        firstLength * 256 + static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
  }
  bytes[firstLength + 20] = static_cast<char>(bytes[firstLength + 20] ^ 0x01);
  test::writeBytes(files.data, bytes);
  auto box = open();
  EXPECT_EQ(storedUser(*box), numbered(1));
  EXPECT_EQ(std::filesystem::file_size(files.data), firstLength);
  EXPECT_TRUE(filesStartingWith(folder.path(), "user.box.").empty());
  EXPECT_EQ(messages.str(), "Recovering corrupted box.\nDropped " +
                                std::to_string(bytes.size() - firstLength) + " bytes at offset " +
                                std::to_string(firstLength) + ": checksum mismatch.\n");
}

TEST_F(BoxTest, GoodChecksumWithBadContentFailsTheOpenAndLeavesTheFileAlone) {
  auto cipher = testCipher();
  // Wraps a body in a correct length and checksum, so that the frame passes the scan and the error
  // comes from decoding its content.
  auto frameWith = [&](std::vector<std::uint8_t> body) {
    // length, body, checksum continued from the key checksum
    std::vector<std::uint8_t> frame(4);
    frame.insert(frame.end(), body.begin(), body.end());
    // The length counts itself, the body and the four checksum bytes still to come: a body of 3
    // bytes gives 4 + 3 + 4 = 11. It must be filled in before the checksum, which covers it.
    auto length = static_cast<std::uint32_t>(frame.size() + 4);
    for (int i = 0; i < 4; ++i) frame[i] = static_cast<std::uint8_t>(length >> (8 * i));
    auto crc = BoxCipher::crc32(cipher.keyChecksum(), frame.data(), frame.size());
    for (int i = 0; i < 4; ++i) frame.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
    return frame;
  };
  // A vector and one block that decrypts to sixteen zero bytes: a pad byte of 0.
  auto zeros = cipher.encrypt(std::vector<std::uint8_t>(16, 0));
  std::vector<std::uint8_t> badPadding = {0, 0, 0, 0, 0};
  // encrypt adds a block of padding after the sixteen zeros. Keeping 32 bytes drops that block, so
  // the last decrypted byte is 0, which is no valid pad length.
  badPadding.insert(badPadding.end(), zeros.begin(), zeros.begin() + 32);
  struct Case {
    std::vector<std::uint8_t> body;
    std::string error;
  } cases[] = {
      {{2, 0, 0, 0, 0}, "Unsupported key type. Frame might be corrupted."},
      {{0, 0, 0}, "Not enough bytes available."},
      {badPadding, "Invalid or corrupted pad block"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    auto frame = frameWith(c.body);
    std::string bytes(frame.begin(), frame.end());
    test::writeBytes(files.data, bytes);
    try {
      open();
      ADD_FAILURE() << "open should fail";
    } catch (const storage::FormatError& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
    // With a good checksum, bad content does not count as damage: nothing is cut off or replaced.
    // The failed open must also release the lock, or the next case could not get as far as its own
    // error.
    EXPECT_EQ(test::fileBytes(files.data), bytes);
  }
}

TEST_F(BoxTest, SecondOpenerIsRefusedWhileTheBoxIsOpen) {
  auto box = open();
  box->add(toStoreValue(numbered(1)));
  std::string before = test::fileBytes(files.data);
  // Opening normally deletes such a file next to the data file. It survives only if the lock is
  // taken before any tidying up.
  test::writeBytes(files.compaction, "belongs to the running copy");
  try {
    open();
    FAIL() << "second open should fail";
  } catch (const storage::BoxLockedError& e) {
    EXPECT_NE(std::string(e.what()).find("user.lock"), std::string::npos) << e.what();
  }
  // The refused opener touched nothing.
  EXPECT_EQ(test::fileBytes(files.data), before);
  EXPECT_TRUE(std::filesystem::exists(files.compaction));
  box->close();
  EXPECT_FALSE(std::filesystem::exists(files.lock));
  std::filesystem::remove(files.compaction);
  EXPECT_NO_THROW(open());
}

TEST_F(BoxTest, LockHeldByAnotherProcessRefusesTheOpen) {
  // The pipe makes the parent wait until the child has tried to take the lock; without it, open()
  // could run first and succeed.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    auto lock = platform::ExclusiveFileLock::tryAcquire(files.lock);
    char c = lock ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_THROW(open(), storage::BoxLockedError);
  // SIGKILL runs no destructors, so the child cannot tidy up its lock file. waitpid makes sure the
  // process, and its lock with it, is gone before the next open.
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  // The lock ended with the process; its empty lock file does no harm.
  EXPECT_NO_THROW(open());
  close(ready[0]);
  close(ready[1]);
}

TEST_F(BoxTest, FailedAppendRestoresThePreviousValueAndLeavesNoPartialFrame) {
  {
    auto box = open();
    box->add(toStoreValue(numbered(1)));
  }
  auto sizeBefore = std::filesystem::file_size(files.data);
  // In a child: a file-size limit makes the next frame's write fail part-way.
  pid_t child = fork();
  if (child == 0) {
    // By default this signal would end the process at the limit; ignored, it lets the write fail
    // with an error that the box can handle.
    signal(SIGXFSZ, SIG_IGN);
    std::ostringstream quiet;
    storage::StreamBoxReporter quietReporter{quiet};
    auto box = Box::open("User", folder.path(), testCipher(), adapters, quietReporter);
    // The limit leaves room for 20 more bytes, so the frame with the 500-character brand breaks
    // off after its start. It is set after the open and binds the child alone.
    rlimit limit{sizeBefore + 20, sizeBefore + 20};
    setrlimit(RLIMIT_FSIZE, &limit);
    // The child reports through its exit code: 11 when the save went through, 12 for a wrong
    // value, 13 for a wrong write offset, 14 for a wrong superseded count and 0 when all is
    // restored.
    int status = 10;
    try {
      User big = numbered(2);
      big.brand = std::string(500, 'x');
      box->put(std::uint32_t{0}, toStoreValue(big));
      status = 11;  // the save should have failed
    } catch (const platform::FileError&) {
      if (storedUser(*box) != numbered(1))
        status = 12;
      else if (box->writeOffset() != sizeBefore)
        status = 13;
      else if (box->supersededCount() != 0)
        status = 14;
      else
        status = 0;
    }
    // Ends the child on the spot; returning would run the fixture's clean-up and the remaining
    // tests in a second process.
    _exit(status);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(std::filesystem::file_size(files.data), sizeBefore);
  auto box = open();
  EXPECT_EQ(storedUser(*box), numbered(1));
  EXPECT_EQ(messages.str(), "");
}

TEST_F(BoxTest, FailedCompactionIsReportedKeepsTheSaveAndIsTriedAgain) {
  auto box = open();
  box->add(toStoreValue(numbered(0)));
  for (int i = 1; i < 61; ++i) box->put(std::uint32_t{0}, toStoreValue(numbered(i)));
  // A folder (with content) where the compaction file must go: the copy cannot be created.
  std::filesystem::create_directories(files.compaction / "blocker");
  // The 61st superseded frame makes compaction due, but the save is already in the file by then,
  // so the failure is reported and not thrown.
  box->put(std::uint32_t{0}, toStoreValue(numbered(61)));
  EXPECT_NE(messages.str().find("user.boxc"), std::string::npos) << messages.str();
  EXPECT_EQ(storedUser(*box), numbered(61));
  // One add, 60 puts and this save make 62 frames, and the count of superseded ones is not reset
  // by the failed attempt.
  EXPECT_EQ(framesInFile(files.data), 62u);
  EXPECT_EQ(box->supersededCount(), 61u);

  std::filesystem::remove_all(files.compaction);
  box->put(std::uint32_t{0}, toStoreValue(numbered(62)));
  EXPECT_EQ(framesInFile(files.data), 1u);
  box->close();
  EXPECT_EQ(storedUser(*open()), numbered(62));
}

TEST_F(BoxTest, TrailingSeparatorOfTheFolderIsIgnoredAndMissingFoldersAreCreated) {
  // Appending an empty part makes the path end in a separator, so its last component is empty.
  auto nested = folder.path() / "a" / "b" / "";
  auto box = Box::open("User", nested, testCipher(), adapters, reporter);
  box->add(toStoreValue(numbered(3)));
  EXPECT_TRUE(std::filesystem::exists(folder.path() / "a" / "b" / "user.box"));
}

}  // namespace
}  // namespace quelmor
