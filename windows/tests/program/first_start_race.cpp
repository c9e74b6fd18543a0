// Two copies of the program's record store started at once on a fresh profile, under Wine, with
// the Windows key file (DPAPI) and the Windows store lock (the Linux side is
// tests/storage/first_start_race_test.cpp):
//   first_start_race race ROUNDS
//     ROUNDS times: a fresh profile, two copies of this program ("copy" below) started together;
//     then the next start must open the enrolment of the copy that saved last, a copy that opened
//     the store after the other saved must have found that enrolment, and nothing may be put
//     aside. Prints one line per failed round and a summary; exits 1 on a failure.
//   first_start_race copy PROFILE N
//     waits for PROFILE\go, opens the store in PROFILE\Documents with the key file in
//     PROFILE\support (the program's 5 s lock wait), saves enrolment N, closes, and writes
//     PROFILE\result-N: "saved <serial it found>" or "failed <why>".

#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/data_protection.h"
#include "protocol/services/database_services.h"
#include "storage/protected_key_file.h"

namespace {

using quelmor::DatabaseService;
using quelmor::User;

User enrolmentOf(int n) {
  const std::string digits(10, static_cast<char>('0' + n));
  return User{digits, "code-" + digits, quelmor::AppState::active, "brand-" + digits,
              "model-" + digits};
}

std::unique_ptr<DatabaseService> service(const std::filesystem::path& profile) {
  auto keys = std::make_shared<quelmor::storage::ProtectedKeyFile>(
      profile / L"support" / quelmor::storage::ProtectedKeyFile::kFileName,
      quelmor::platform::platformDataProtection(), [](const std::string&) {});
  auto db = std::make_unique<DatabaseService>(profile / L"Documents", keys);
  db->setLockWait(DatabaseService::kProgramLockWait);
  return db;
}

std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

int copy(const std::filesystem::path& profile, int n) {
  const ULONGLONG giveUpAt = GetTickCount64() + 60000;
  while (!std::filesystem::exists(profile / L"go") && GetTickCount64() < giveUpAt) Sleep(0);
  std::string result;
  try {
    auto db = service(profile);
    db->opendb();
    result = "saved " + db->getData().serialNumber.value_or("?");
    db->updateData(enrolmentOf(n));
    db->close();
  } catch (const std::exception& e) {
    result = std::string("failed ") + e.what();
  }
  std::ofstream(profile / (L"result-" + std::to_wstring(n)), std::ios::binary) << result;
  return 0;
}

PROCESS_INFORMATION start(const std::filesystem::path& profile, int n) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring commandLine =
      std::wstring(L"\"") + self + L"\" copy \"" + profile.wstring() + L"\" " + std::to_wstring(n);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::printf("cannot start a copy: error %lu\n", GetLastError());
  }
  return process;
}

// One round; an empty text when all is well, else what went wrong.
std::string runRound(const std::filesystem::path& profile, int& bothOpened) {
  std::filesystem::create_directories(profile);
  PROCESS_INFORMATION copies[2] = {start(profile, 1), start(profile, 2)};
  std::ofstream(profile / L"go");
  HANDLE processes[2] = {copies[0].hProcess, copies[1].hProcess};
  if (WaitForMultipleObjects(2, processes, TRUE, 120000) != WAIT_OBJECT_0) return "a copy hangs";
  for (auto& process : copies) {
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
  }
  const std::string one = readAll(profile / L"result-1"), two = readAll(profile / L"result-2");
  const std::string reports = " (copy 1: " + one + "; copy 2: " + two + ")";
  const bool oneSaved = one.rfind("saved ", 0) == 0, twoSaved = two.rfind("saved ", 0) == 0;
  const std::string sawOne = oneSaved ? one.substr(6) : "", sawTwo = twoSaved ? two.substr(6) : "";
  const std::string serial1 = *enrolmentOf(1).serialNumber, serial2 = *enrolmentOf(2).serialNumber;
  int last;
  if (oneSaved && twoSaved) {
    ++bothOpened;
    if (sawOne == "" && sawTwo == serial1) {
      last = 2;
    } else if (sawTwo == "" && sawOne == serial2) {
      last = 1;
    } else {
      return "a copy started from a seed after the other had saved" + reports;
    }
  } else if (oneSaved || twoSaved) {
    if ((oneSaved ? sawOne : sawTwo) != "") return "the one copy found an enrolment" + reports;
    last = oneSaved ? 1 : 2;
  } else {
    return "neither copy opened the store" + reports;
  }
  for (const auto& folder : {profile / L"Documents", profile / L"support"}) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::wstring name = entry.path().filename().wstring();
      if (name.find(L".orphaned-") != std::wstring::npos ||
          name.find(L".unreadable-") != std::wstring::npos) {
        return "a file was put aside" + reports;
      }
    }
  }
  try {
    auto db = service(profile);
    db->opendb();
    const User opened = db->getData();
    db->close();
    if (!(opened == enrolmentOf(last))) {
      return "the next start opened " + opened.serialNumber.value_or("?") + " instead of " +
             *enrolmentOf(last).serialNumber + reports;
    }
  } catch (const std::exception& e) {
    return std::string("the next start failed: ") + e.what() + reports;
  }
  return "";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 4 && std::wstring(argv[1]) == L"copy") return copy(argv[2], _wtoi(argv[3]));
  if (argc != 3 || std::wstring(argv[1]) != L"race") return 2;
  const int rounds = _wtoi(argv[2]);
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::filesystem::path base =
      std::filesystem::path(temp) / (L"quelmor-first-start-" + std::to_wstring(GetTickCount64()));
  int failures = 0, bothOpened = 0;
  for (int i = 0; i < rounds; ++i) {
    const std::string failure = runRound(base / std::to_wstring(i), bothOpened);
    if (!failure.empty()) {
      ++failures;
      std::printf("round %d: %s\n", i, failure.c_str());
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(base, ignored);
  std::printf("%d rounds, %d with both copies opening the store one after the other, %d failed\n",
              rounds, bothOpened, failures);
  return failures == 0 ? 0 : 1;
}
