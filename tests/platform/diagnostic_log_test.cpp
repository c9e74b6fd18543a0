// The help desk's diagnostic log: off unless switched on, a time stamp on every line, the version
// at the top, and never more than twice its cap on disk.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "platform/debug_output.h"
#include "platform/diagnostic_log.h"
#include "temp_folder.h"

namespace quelmor::platform {
namespace {

std::string text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

class DiagnosticLogTest : public ::testing::Test {
 protected:
  void SetUp() override { unsetenv(kDiagnosticLogVariable); }
  void TearDown() override {
    stopDiagnosticLog();
    unsetenv(kDiagnosticLogVariable);
  }
  test::TempFolder home;
  std::filesystem::path folder = home.path() / "logs";
};

TEST_F(DiagnosticLogTest, OffUnlessTheVariableOrTheSwitchFileTurnsItOn) {
  EXPECT_FALSE(diagnosticLogSwitchedOn(folder));
  setenv(kDiagnosticLogVariable, "0", 1);
  EXPECT_FALSE(diagnosticLogSwitchedOn(folder));
  setenv(kDiagnosticLogVariable, "1", 1);
  EXPECT_TRUE(diagnosticLogSwitchedOn(folder));
  unsetenv(kDiagnosticLogVariable);
  std::filesystem::create_directories(folder);
  std::ofstream(folder / kDiagnosticLogSwitchFile).close();
  EXPECT_TRUE(diagnosticLogSwitchedOn(folder));
  EXPECT_FALSE(diagnosticLogRunning());
  writeDiagnosticLine("nowhere");
  EXPECT_FALSE(std::filesystem::exists(folder / kDiagnosticLogFile));
}

TEST_F(DiagnosticLogTest, EveryLineHasAUtcTimeStampAndTheVersionComesFirst) {
  ASSERT_TRUE(startDiagnosticLog(folder, "1.2.3"));
  writeDebugLine("Installer error: refused");  // the developer log goes to the file as well
  stopDiagnosticLog();
  const std::string log = text(folder / kDiagnosticLogFile);
  const std::regex line(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z .+)");
  std::istringstream lines(log);
  std::string first, second, rest;
  std::getline(lines, first);
  std::getline(lines, second);
  EXPECT_TRUE(std::regex_match(first, line)) << first;
  EXPECT_NE(first.find("quelmor 1.2.3 diagnostic log started"), std::string::npos) << first;
  EXPECT_TRUE(std::regex_match(second, line)) << second;
  EXPECT_NE(second.find(" Installer error: refused"), std::string::npos) << second;
  EXPECT_FALSE(std::getline(lines, rest));
#ifndef _WIN32
  const auto permissions = std::filesystem::status(folder).permissions();
  EXPECT_EQ(permissions & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none)
      << "the log folder is the user's only";
#endif
}

TEST_F(DiagnosticLogTest, PastTheCapTheLogRotatesAndNeverTakesMoreThanTwiceIt) {
  constexpr std::uintmax_t cap = 2000;
  ASSERT_TRUE(startDiagnosticLog(folder, "1.2.3", cap));
  const std::string filler(70, 'x');
  for (int i = 0; i < 500; ++i) writeDiagnosticLine("line " + std::to_string(i) + " " + filler);
  stopDiagnosticLog();
  const auto current = folder / kDiagnosticLogFile;
  auto previous = current;
  previous += ".1";
  ASSERT_TRUE(std::filesystem::exists(previous));
  EXPECT_FALSE(std::filesystem::exists(folder / "quelmor.log.2"));
  const std::uintmax_t lineBytes = 24 + 5 + 4 + filler.size() + 1;
  EXPECT_LE(std::filesystem::file_size(current), cap + lineBytes);
  EXPECT_LE(std::filesystem::file_size(previous), cap + lineBytes);
  // The newest line is in the current file, which begins by naming the version again.
  const std::string log = text(current);
  EXPECT_NE(log.find("line 499 "), std::string::npos);
  EXPECT_NE(log.find("quelmor 1.2.3 diagnostic log continued"), std::string::npos);

  // A later start appends to the file it finds, rotating it first when it is full.
  ASSERT_TRUE(startDiagnosticLog(folder, "1.2.4", cap));
  writeDiagnosticLine("after the restart");
  stopDiagnosticLog();
  EXPECT_NE(text(current).find("quelmor 1.2.4 diagnostic log started"), std::string::npos);
  EXPECT_LE(std::filesystem::file_size(current), cap + lineBytes);
}

#ifndef _WIN32
std::filesystem::perms modeOf(const std::filesystem::path& path) {
  return std::filesystem::symlink_status(path).permissions();
}

constexpr auto kOwnerReadWrite =
    std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

// The log is the user's alone whatever the umask (before: 0644 under the common umask 022), and a
// log left by an earlier version with a wider mode is narrowed when it is opened again.
TEST_F(DiagnosticLogTest, TheLogFileIsTheUsersOnly) {
  const mode_t previous = umask(022);
  ASSERT_TRUE(startDiagnosticLog(folder, "1.2.3"));
  stopDiagnosticLog();
  EXPECT_EQ(modeOf(folder / kDiagnosticLogFile), kOwnerReadWrite);
  std::filesystem::permissions(
      folder / kDiagnosticLogFile,
      kOwnerReadWrite | std::filesystem::perms::group_read | std::filesystem::perms::others_read);
  ASSERT_TRUE(startDiagnosticLog(folder, "1.2.3"));
  writeDiagnosticLine("again");
  stopDiagnosticLog();
  EXPECT_EQ(modeOf(folder / kDiagnosticLogFile), kOwnerReadWrite);
  EXPECT_NE(text(folder / kDiagnosticLogFile).find(" again"), std::string::npos);
  // So is the rotated one.
  ASSERT_TRUE(startDiagnosticLog(folder, "1.2.3", 200));
  for (int i = 0; i < 20; ++i) writeDiagnosticLine("filling line " + std::to_string(i));
  stopDiagnosticLog();
  umask(previous);
  auto rotated = folder / kDiagnosticLogFile;
  rotated += ".1";
  ASSERT_TRUE(std::filesystem::exists(rotated));
  EXPECT_EQ(modeOf(rotated), kOwnerReadWrite);
  EXPECT_EQ(modeOf(folder / kDiagnosticLogFile), kOwnerReadWrite);
}

// A link planted where the log goes is never written through (before: the file it named got the
// log's lines appended): the log does not start, and the linked file stays as it was.
TEST_F(DiagnosticLogTest, ALinkInThePlaceOfTheLogIsNotFollowed) {
  std::filesystem::create_directories(folder);
  const auto victim = home.path() / "victim.txt";
  std::ofstream(victim, std::ios::binary) << "precious";
  std::filesystem::create_symlink(victim, folder / kDiagnosticLogFile);
  EXPECT_FALSE(startDiagnosticLog(folder, "1.2.3"));
  EXPECT_FALSE(diagnosticLogRunning());
  writeDiagnosticLine("through the link");
  EXPECT_EQ(text(victim), "precious");
  EXPECT_TRUE(std::filesystem::is_symlink(folder / kDiagnosticLogFile));
}

// Rotation moves names, never what a link names: a link in the place of the rotated file is
// replaced, not written through.
TEST_F(DiagnosticLogTest, RotationFollowsNoLink) {
  std::filesystem::create_directories(folder);
  const auto victim = home.path() / "victim.txt";
  std::ofstream(victim, std::ios::binary) << "precious";
  auto rotated = folder / kDiagnosticLogFile;
  rotated += ".1";
  std::filesystem::create_symlink(victim, rotated);
  ASSERT_TRUE(startDiagnosticLog(folder, "1.2.3", 200));
  for (int i = 0; i < 20; ++i) writeDiagnosticLine("filling line " + std::to_string(i));
  stopDiagnosticLog();
  EXPECT_EQ(text(victim), "precious");
  EXPECT_FALSE(std::filesystem::is_symlink(rotated));
  EXPECT_NE(text(rotated).find("filling line"), std::string::npos);
}
#endif

}  // namespace
}  // namespace quelmor::platform
