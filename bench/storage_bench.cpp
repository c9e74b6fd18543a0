// Cost of one DatabaseService::updateData (encode, encrypt, one appended frame flushed to the disk,
// and compaction every 61 saves) against a bare append of the same number of bytes followed by the
// same flush (fdatasync), and against a bare append without a flush; and the time to
// open a box whose data file holds 61 frames, against a bare read of the same file.
// Figures are printed at the end.

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>

#include "base/crypto_bytes.h"
#include "platform/file_io.h"
#include "protocol/model/user.h"
#include "protocol/services/database_services.h"
#include "ratio_reporter.h"
#include "storage/box.h"
#include "storage/box_store.h"
#include "storage/secure_key_store.h"

namespace {
using namespace quelmor;

const User kRecord{"0123456789", "9876543210", AppState::active, "Windows 11 Pro",
                   "PC-01.example.local"};

class FixedKey : public storage::SecureKeyStore {
 public:
  std::optional<std::string> read(const std::string&) override { return key_; }
  void write(const std::string&, const std::string& text) override { key_ = text; }

 private:
  std::optional<std::string> key_ = base64UrlEncode(randomBytes(32));
};

std::filesystem::path benchFolder(const std::string& name) {
  auto folder = std::filesystem::temp_directory_path() /
                ("quelmor-bench-" + std::to_string(::getpid()) + "-" + name);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

// The frame size of kRecord, measured from the data file.
std::size_t frameBytes = 0;

void BM_UpdateData(benchmark::State& state) {
  auto folder = benchFolder("update");
  {
    DatabaseService db(folder, std::make_shared<FixedKey>());
    db.opendb();
    auto before = std::filesystem::file_size(folder / "user.box");
    db.updateData(kRecord);
    frameBytes = std::filesystem::file_size(folder / "user.box") - before;
    for (auto _ : state) benchmark::DoNotOptimize(&db.updateData(kRecord));
    db.close();
  }
  state.counters["frame_bytes"] = static_cast<double>(frameBytes);
  std::filesystem::remove_all(folder);
}

void bareAppend(benchmark::State& state, bool flush) {
  auto folder = benchFolder(flush ? "append-flushed" : "append");
  auto path = folder / "append.bin";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  std::string bytes(frameBytes ? frameBytes : 125, 'x');
  long writes = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
    if (flush) benchmark::DoNotOptimize(::fdatasync(fd));
    if (++writes % 4096 == 0) {
      state.PauseTiming();
      (void)!::ftruncate(fd, 0);  // keep the file small, as compaction keeps the box small
      state.ResumeTiming();
    }
  }
  ::close(fd);
  std::filesystem::remove_all(folder);
}

void BM_BareAppendFlushed(benchmark::State& state) { bareAppend(state, true); }
void BM_BareAppend(benchmark::State& state) { bareAppend(state, false); }

// A data file of 61 frames: the seed and 60 saves (one short of compaction).
std::filesystem::path sixtyOneFrameBox(std::vector<std::uint8_t>& key) {
  auto folder = benchFolder("open");
  key = randomBytes(32);
  auto adapters = std::make_shared<storage::AdapterRegistry>();
  adapters->registerAdapter(std::make_shared<UserAdapter>());
  adapters->registerAdapter(std::make_shared<AppStateAdapter>());
  auto box = storage::Box::open("User", folder, storage::BoxCipher(key), adapters);
  box->add(toStoreValue(User::seed()));
  for (int i = 0; i < 60; ++i) box->put(std::uint32_t{0}, toStoreValue(kRecord));
  return folder;
}

void BM_Open61FrameBox(benchmark::State& state) {
  std::vector<std::uint8_t> key;
  auto folder = sixtyOneFrameBox(key);
  auto adapters = std::make_shared<storage::AdapterRegistry>();
  adapters->registerAdapter(std::make_shared<UserAdapter>());
  adapters->registerAdapter(std::make_shared<AppStateAdapter>());
  storage::BoxCipher cipher(key);
  for (auto _ : state) {
    auto box = storage::Box::open("User", folder, cipher, adapters);
    if (box->supersededCount() != 60) state.SkipWithError("the box does not hold 61 frames");
    box->close();
  }
  state.counters["file_bytes"] =
      static_cast<double>(std::filesystem::file_size(folder / "user.box"));
  std::filesystem::remove_all(folder);
}

void BM_BareRead61FrameFile(benchmark::State& state) {
  std::vector<std::uint8_t> key;
  auto folder = sixtyOneFrameBox(key);
  for (auto _ : state) benchmark::DoNotOptimize(platform::readWholeFile(folder / "user.box"));
  std::filesystem::remove_all(folder);
}

BENCHMARK(BM_UpdateData);
BENCHMARK(BM_BareAppendFlushed);
BENCHMARK(BM_BareAppend);
BENCHMARK(BM_Open61FrameBox)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareRead61FrameFile)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return quelmor::bench::runWithSummary(argc, argv, [](const quelmor::bench::Times& times) {
    auto at = [&](const char* name) { return times.at(name); };
    std::printf(
        "updateData: %.2f us per save, bare append of the same %zu bytes and fdatasync: "
        "%.2f us; ratio %.2fx\n",
        at("BM_UpdateData") / 1e3, frameBytes, at("BM_BareAppendFlushed") / 1e3,
        at("BM_UpdateData") / at("BM_BareAppendFlushed"));
    std::printf("(bare append without a flush: %.2f us; updateData is %.1fx that)\n",
                at("BM_BareAppend") / 1e3, at("BM_UpdateData") / at("BM_BareAppend"));
    std::printf("open of a 61-frame box: %.1f us (bare read of the file: %.1f us; ratio %.1fx)\n",
                at("BM_Open61FrameBox") / 1e3, at("BM_BareRead61FrameFile") / 1e3,
                at("BM_Open61FrameBox") / at("BM_BareRead61FrameFile"));
  });
}
