// Two copies of the program started at once on a fresh profile. Each copy is a
// process of its own (fork) with the program's key file and store; the one that opens the store
// saves an enrolment of its own. Whatever the timing, the next start must open the enrolment that
// the last copy to save saved, a copy that opens the store after another one saved must see that
// enrolment, and nothing may be put aside: no key was lost.
//
// The seam tests hold one copy (this process) right after it read the key file, while another
// copy starts, saves and closes (or keeps running); the plain race starts two copies together,
// many times.

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/linux/aes_gcm_protection.h"
#include "platform/linux/master_key.h"
#include "protocol/services/database_services.h"
#include "storage/box.h"
#include "storage/protected_key_file.h"
#include "storage_test_support.h"

namespace quelmor {
namespace {

using namespace std::chrono_literals;

// The enrolment that copy `n` saves: its number in every text field.
User enrolmentOf(int n) {
  const std::string digits(10, static_cast<char>('0' + n));
  return User{digits, "code-" + digits, AppState::active, "brand-" + digits, "model-" + digits};
}

// One user's profile: the documents folder with the store and the folder of the key file.
struct Profile {
  test::TempFolder folder;
  std::filesystem::path documents = folder / "Documents";
  std::filesystem::path support = folder / "support";

  std::unique_ptr<DatabaseService> service() const {
    auto keys = std::make_shared<storage::ProtectedKeyFile>(
        support / storage::ProtectedKeyFile::kFileName,
        std::make_shared<platform::AesGcmDataProtection>(
            std::make_shared<platform::MasterKeyFile>(support / "protection" / "master-key")),
        [](const std::string&) {});
    auto db = std::make_unique<DatabaseService>(documents, keys);
    db->setLockWait(DatabaseService::kProgramLockWait);
    return db;
  }

  // Files put aside in either folder (".orphaned-", ".unreadable-").
  std::vector<std::string> keptAside() const {
    std::vector<std::string> found;
    for (const auto& dir : {documents, support}) {
      std::error_code error;
      for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".orphaned-") != std::string::npos ||
            name.find(".unreadable-") != std::string::npos) {
          found.push_back(name);
        }
      }
    }
    return found;
  }
};

void writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// A copy of the program in a child process: it opens the store (with the program's lock wait),
// reports what it found, saves enrolmentOf(number) and closes the store. With `holdOpen` it keeps
// the store open after its report until letClose(); with a `go` pipe it starts only when that
// pipe is closed.
class Copy {
 public:
  Copy(const Profile& profile, int number, bool holdOpen, const int* go = nullptr,
       std::chrono::milliseconds lockWait = DatabaseService::kProgramLockWait)
      : number_(number) {
    int report[2], hold[2];
    if (::pipe(report) != 0 || ::pipe(hold) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ < 0) std::abort();
    if (pid_ == 0) {
      ::close(report[0]);
      ::close(hold[1]);
      if (go) {
        ::close(go[1]);  // the end of the wait: every write end closed
        char c;
        while (::read(go[0], &c, 1) > 0) {
        }
      }
      try {
        auto db = profile.service();
        db->setLockWait(lockWait);
        db->opendb();
        const std::string saw = db->getData().serialNumber.value_or("?");
        db->updateData(enrolmentOf(number));
        writeAll(report[1], "saved " + saw + "\n");
        if (holdOpen) {
          char c;
          while (::read(hold[0], &c, 1) > 0) {
          }
        }
        db->close();
      } catch (const std::exception& e) {
        std::string why = e.what();
        for (char& c : why) {
          if (c == '\n') c = ' ';
        }
        writeAll(report[1], "failed " + why + "\n");
      }
      ::_exit(0);
    }
    ::close(report[1]);
    ::close(hold[0]);
    report_ = report[0];
    hold_ = hold[1];
  }
  ~Copy() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      finish();
    }
  }

  // Waits up to `timeout` for the copy's report line ("saved <serial it found>" or "failed ...").
  bool waitForReport(std::chrono::milliseconds timeout) {
    const auto giveUpAt = std::chrono::steady_clock::now() + timeout;
    while (line_.find('\n') == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          giveUpAt - std::chrono::steady_clock::now());
      if (left <= 0ms) return false;
      pollfd p{report_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[512];
      ssize_t n = ::read(report_, buffer, sizeof buffer);
      if (n <= 0) return false;  // it ended without a report
      line_.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
  void letClose() {
    if (hold_ >= 0) ::close(hold_);
    hold_ = -1;
  }
  // Lets it close and waits for it to end (a copy that hangs is killed after 30 s).
  void finish() {
    letClose();
    if (pid_ > 0) {
      if (!waitForReport(30s)) ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
      ::close(report_);
    }
  }

  int number() const { return number_; }
  bool saved() const { return line_.rfind("saved ", 0) == 0; }
  // The serial number the copy found when it opened the store ("" for the seed).
  std::string saw() const { return line_.substr(6, line_.find('\n') - 6); }
  std::string report() const { return line_; }

 private:
  int number_;
  pid_t pid_ = -1;
  int report_ = -1;
  int hold_ = -1;
  std::string line_;
};

// This process as the copy that is held right after it read the key file: it opens the store
// (the hook runs inside opendb), then saves its own enrolment and closes.
struct HeldCopyResult {
  bool saved = false;
  std::string saw;
  std::string error;
};

HeldCopyResult runHeldCopy(const Profile& profile, int number, const std::function<void()>& held) {
  HeldCopyResult result;
  auto db = profile.service();
  db->setAfterKeyReadForTests(held);
  try {
    db->opendb();
    result.saw = db->getData().serialNumber.value_or("?");
    db->updateData(enrolmentOf(number));
    result.saved = true;
  } catch (const std::exception& e) {
    result.error = e.what();
  }
  db->close();
  return result;
}

// What the next start of the program opens.
User nextStart(const Profile& profile);

// The next start opens copy n's enrolment (0: the seed); the serial number says whose it is.
void expectNextStartOpens(const Profile& profile, int n) {
  const User opened = nextStart(profile);
  const User expected = n == 0 ? User::seed() : enrolmentOf(n);
  EXPECT_EQ(opened.serialNumber, expected.serialNumber);
  EXPECT_TRUE(opened == expected);
}

User nextStart(const Profile& profile) {
  auto db = profile.service();
  db->opendb();
  User user = db->getData();
  db->close();
  return user;
}

// The held copy (1) read "no key"; the other copy (2) starts, saves and closes before the held
// copy goes on. Before the lock came first, copy 1 then found copy 2's box unlocked, put it aside
// as if its key were lost, wrote a key of its own and started from a seed.
TEST(FirstStartRace, CopyHeldAfterReadingTheKeyFileWhileAnotherStartsSavesAndCloses) {
  Profile profile;
  std::optional<Copy> other;
  const auto held = runHeldCopy(profile, 1, [&] {
    other.emplace(profile, 2, /*holdOpen=*/false, nullptr, 1500ms);
    other->finish();
  });
  ASSERT_TRUE(other.has_value());
  SCOPED_TRACE("copy 2: " + other->report() + "copy 1: " + (held.saved ? "saved" : held.error));
  ASSERT_TRUE(held.saved || other->saved()) << "neither copy opened the store";
  if (other->saved()) {
    // Copy 2 saved before copy 1 opened the store: copy 1 must find that enrolment.
    EXPECT_EQ(other->saw(), "");
    if (held.saved) {
      EXPECT_EQ(held.saw, enrolmentOf(2).serialNumber);
    }
  } else {
    EXPECT_EQ(held.saw, "");
  }
  expectNextStartOpens(profile, held.saved ? 1 : 2);
  EXPECT_EQ(profile.keptAside(), std::vector<std::string>{});
}

// As the issue found it: the other copy (2) starts and saves, and keeps running while the held
// copy (1) goes on. Before the lock came first, copy 1 wrote its own key over copy 2's, failed on
// the lock, and the next start cut copy 2's enrolment away.
TEST(FirstStartRace, CopyHeldAfterReadingTheKeyFileWhileAnotherStartsSavesAndKeepsRunning) {
  Profile profile;
  std::optional<Copy> other;
  const auto held = runHeldCopy(profile, 1, [&] {
    other.emplace(profile, 2, /*holdOpen=*/true, nullptr, 1500ms);
    ASSERT_TRUE(other->waitForReport(30s)) << "copy 2 neither saved nor failed";
  });
  ASSERT_TRUE(other.has_value());
  other->finish();
  SCOPED_TRACE("copy 2: " + other->report() + "copy 1: " + (held.saved ? "saved" : held.error));
  ASSERT_TRUE(held.saved || other->saved()) << "neither copy opened the store";
  ASSERT_FALSE(held.saved && other->saved()) << "both copies had the store open at once";
  EXPECT_EQ(held.saved ? held.saw : other->saw(), "");
  expectNextStartOpens(profile, held.saved ? 1 : 2);
  EXPECT_EQ(profile.keptAside(), std::vector<std::string>{});
}

// Two copies started together on a fresh profile, round after round, without any seam.
TEST(FirstStartRace, TwoCopiesStartedTogetherNeverLoseTheEnrolment) {
  int rounds = 40;
  if (const char* text = std::getenv("QUELMOR_FIRST_START_ROUNDS")) rounds = std::atoi(text);
  int bothOpened = 0;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Profile profile;
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::optional<Copy> one, two;
    one.emplace(profile, 1, false, go);
    two.emplace(profile, 2, false, go);
    ::close(go[0]);
    ::close(go[1]);  // both start now
    one->finish();
    two->finish();
    SCOPED_TRACE("copy 1: " + one->report() + "copy 2: " + two->report());
    ASSERT_TRUE(one->saved() || two->saved()) << "neither copy opened the store";
    const std::string serial1 = *enrolmentOf(1).serialNumber;
    const std::string serial2 = *enrolmentOf(2).serialNumber;
    int last;
    if (one->saved() && two->saved()) {
      ++bothOpened;
      // One after the other: the later one found the earlier one's enrolment.
      const bool oneFirst = one->saw() == "" && two->saw() == serial1;
      const bool twoFirst = two->saw() == "" && one->saw() == serial2;
      ASSERT_TRUE(oneFirst || twoFirst) << "a copy started from a seed after the other had saved";
      last = oneFirst ? 2 : 1;
    } else {
      Copy& survivor = one->saved() ? *one : *two;
      ASSERT_EQ(survivor.saw(), "");
      last = survivor.number();
    }
    const User opened = nextStart(profile);
    ASSERT_EQ(opened.serialNumber, enrolmentOf(last).serialNumber);
    ASSERT_TRUE(opened == enrolmentOf(last));
    ASSERT_EQ(profile.keptAside(), std::vector<std::string>{});
  }
  std::printf("%d rounds, %d with both copies opening the store one after the other\n", rounds,
              bothOpened);
}

}  // namespace
}  // namespace quelmor
