// Puts an enrolled token into the record store of the current HOME, so that quelmor started with
// the same HOME opens on its login screen: registers a serial number at the development bank's
// portal, activates it, sets the PIN, and saves the record with the program's own store and key
// file. Used by scripts/bench.sh.
//   QUELMOR_ASSET_DIR=ROOT enrol_store BASE_URL BANK_DIR PIN     (prints the serial number)

#include <QCoreApplication>

#include <cstdio>

#include "bench_bank.h"
#include "protocol/services/database_services.h"
#include "shell/locator/locator.h"

using namespace quelmor;

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: enrol_store BASE_URL BANK_DIR PIN\n");
    return 2;
  }
  const bench::Bank bank{argv[1], argv[2]};
  if (!bench::prepareProcess()) return 1;
  try {
    DatabaseService& store = locator().get<DatabaseService>();
    store.opendb();
    const auto user = bench::enrolToken(bank, argv[3]);
    if (!user) return 1;
    store.updateData(*user);
    std::printf("%s\n", user->serialNumber->c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "enrol_store: %s\n", e.what());
    return 1;
  }
  return 0;
}
