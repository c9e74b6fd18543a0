// Crash safety: a process that saves in a loop is killed (SIGKILL) at random moments, over and
// over. Every time, the store must open again and hold one record that was saved whole: the last
// save the process confirmed, or the one it was writing when it died, never a mix of two.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <sstream>

#include "platform/linux/aes_gcm_protection.h"
#include "platform/linux/master_key.h"
#include "protocol/services/database_services.h"
#include "storage/protected_key_file.h"
#include "storage_test_support.h"

namespace quelmor {
namespace {

// Every field carries the save's number, so a record mixed from two saves is visible.
User numbered(int n) {
  std::string text = std::to_string(n);
  return User{text, "code-" + text, n % 2 ? AppState::active : AppState::inActive,
              "brand-" + text + std::string(static_cast<std::size_t>(n % 7) * 9, '.'),
              "model-" + text};
}

int numberOf(const User& user) { return std::stoi(user.serialNumber.value_or("-1")); }

TEST(CrashSafety, KilledSaverAlwaysLeavesAWholeSavedRecord) {
  test::TempFolder folder;
  auto documents = folder / "Documents";
  auto makeService = [&] {
    auto keys = std::make_shared<storage::ProtectedKeyFile>(
        folder / "support" / storage::ProtectedKeyFile::kFileName,
        std::make_shared<platform::AesGcmDataProtection>(
            std::make_shared<platform::MasterKeyFile>(folder / "support" / "master-key")),
        [](const std::string&) {});
    return std::make_unique<DatabaseService>(documents, keys);
  };
  {
    auto db = makeService();
    db->opendb();  // first start: key file and seed
    db->updateData(numbered(0));
  }

  auto seed = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::mt19937 random(seed);
  SCOPED_TRACE("random seed " + std::to_string(seed));
  std::uniform_int_distribution<int> delayMicros(0, 12000);

  const int rounds = 150;
  int confirmed = 0;  // the highest save any process confirmed
  int roundsKilledAfterOpen = 0, roundsKilledMidSaves = 0, recoveries = 0;
  int interruptedCompactions = 0;
  long totalSaves = 0;
  for (int round = 0; round < rounds; ++round) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(pipeEnds[0]);
      int status = 0;
      try {
        auto db = makeService();
        db->opendb();
        int n = numberOf(db->getData());
        if (write(pipeEnds[1], &n, sizeof n) != sizeof n) _exit(4);  // opened, holding record n
        for (;;) {
          db->updateData(numbered(++n));
          if (write(pipeEnds[1], &n, sizeof n) != sizeof n) break;  // confirmed: it is written
        }
      } catch (...) {
        status = 3;
      }
      _exit(status);
    }
    close(pipeEnds[1]);
    // Odd rounds kill at any moment from the start (also while the key file and the box are
    // being opened); even rounds wait until the process has opened the store, so that a
    // loaded machine still sees kills in the middle of the saves.
    int opened = -1;
    bool sawOpen = false;
    if (round % 2 == 0) {
      sawOpen = read(pipeEnds[0], &opened, sizeof opened) == sizeof opened;
      usleep(static_cast<useconds_t>(delayMicros(random) / 3));
    } else {
      usleep(static_cast<useconds_t>(delayMicros(random)));
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process failed on its own, round " << round;

    int reported = confirmed, saves = 0, n = 0;
    if (!sawOpen) sawOpen = read(pipeEnds[0], &opened, sizeof opened) == sizeof opened;
    if (sawOpen) {
      ++roundsKilledAfterOpen;
      ASSERT_EQ(opened, confirmed) << "the process opened another record, round " << round;
    }
    while (read(pipeEnds[0], &n, sizeof n) == sizeof n) {
      reported = n;
      ++saves;
    }
    close(pipeEnds[0]);
    totalSaves += saves;
    if (saves > 0) ++roundsKilledMidSaves;

    if (std::filesystem::exists(documents / "user.boxc")) ++interruptedCompactions;
    testing::internal::CaptureStdout();
    auto db = makeService();
    ASSERT_NO_THROW(db->opendb()) << "round " << round;
    if (!testing::internal::GetCapturedStdout().empty()) ++recoveries;
    const User& stored = db->getData();
    int found = numberOf(stored);
    ASSERT_EQ(stored, numbered(found)) << "a mix of saves in round " << round;
    ASSERT_GE(found, reported) << "a confirmed save was lost in round " << round;
    ASSERT_LE(found, reported + 1) << "round " << round;
    confirmed = found;
  }
  std::printf(
      "%d rounds: %d killed after opening the store, %d after confirmed saves; %ld "
      "confirmed saves; %d opens recovered a cut frame, %d found an interrupted "
      "compaction\n",
      rounds, roundsKilledAfterOpen, roundsKilledMidSaves, totalSaves, recoveries,
      interruptedCompactions);
  // The kills must have hit the save loop, not only the start of the process.
  EXPECT_GT(roundsKilledAfterOpen, rounds / 3);
}

}  // namespace
}  // namespace quelmor
