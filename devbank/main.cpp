// quelmor-devbank: a development token service for quelmor on 127.0.0.1.
//   quelmor-devbank --data DIR [--port N] [--installer FILE]
//   quelmor-devbank --help | --version   (print to standard output, exit 0)
// Prints exactly "quelmor-devbank listening on https://127.0.0.1:PORT/" on standard output once
// it listens; everything else goes to standard error. Stops cleanly on SIGINT or SIGTERM.
// Exit codes: 0 after a clean stop, 1 when it cannot start, 2 for a bad command line.

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <iostream>
#include <thread>

#include "bank_options.h"
#include "bank_server.h"
#include "base/openssl_start.h"
#include "data_dir.h"
#include "installer_signing.h"

using namespace quelmor::devbank;

#ifndef QUELMOR_VERSION
#error "QUELMOR_VERSION must be defined by the build"
#endif

int main(int argc, char** argv) {
  // Before anything touches OpenSSL: no configuration file is ever read.
  try {
    quelmor::startOpenSslWithoutConfiguration();
  } catch (const std::exception& e) {
    std::cerr << "quelmor-devbank: " << e.what() << "\n";
    return 1;
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const auto& arg : args) {
    if (arg == "--help" || arg == "-h") {
      std::cout << bankUsage();
      return 0;
    }
    if (arg == "--version") {
      std::cout << "quelmor-devbank " << QUELMOR_VERSION << "\n";
      return 0;
    }
  }
  BankOptions options;
  try {
    options = parseBankOptions(args);
  } catch (const UsageError& e) {
    std::cerr << "quelmor-devbank: " << e.what() << "\n" << bankUsage();
    return 2;
  }

  // Signals are taken by one waiting thread, so the server is stopped outside a signal handler.
  // They are blocked before any other thread exists, so every thread inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);  // a client that hangs up must not end the bank

  DataDir dir{options.dataDir};
  std::unique_ptr<BankServer> server;
  int port = 0;
  try {
    BankFiles files = prepareDataDir(dir);
    if (files.createdPki) {
      std::cerr << "quelmor-devbank: made a development CA: " << dir.caCertificate().string()
                << "\n";
    }
    if (files.createdSecrets) {
      std::cerr << "quelmor-devbank: made new shared secrets: " << dir.secretsFile().string()
                << "\n";
    }
    server = std::make_unique<BankServer>(dir, files);
    PreparedInstaller installer = prepareSignedInstaller(dir, files, options.installer);
    std::cerr << "quelmor-devbank: " << installer.note << "\n";
    if (installer.bytes) server->offerInstaller(std::move(*installer.bytes));
    port = server->bind(options.port);
    writeEnvFile(dir, port);
  } catch (const std::exception& e) {
    std::cerr << "quelmor-devbank: cannot start: " << e.what() << "\n";
    return 1;
  }
  std::cerr << "quelmor-devbank: the program's assets are in " << dir.assetRoot().string()
            << " (.env, assets/info.txt, assets/cert/cert.pem)\n";

  std::atomic<bool> serving{true};
  std::thread signalWaiter([&] {
    const timespec tick{0, 50'000'000};
    bool stopRequested = false;
    while (serving) {
      int signal = sigtimedwait(&stopSignals, nullptr, &tick);
      stopRequested = stopRequested || signal == SIGINT || signal == SIGTERM;
      // Repeated until serving ends: a stop that comes before the server loop has started
      // would otherwise be lost.
      if (stopRequested) server->stop();
    }
  });

  std::cout << "quelmor-devbank listening on https://127.0.0.1:" << port << "/" << std::endl;
  server->serve();
  serving = false;
  signalWaiter.join();
  std::cerr << "quelmor-devbank: stopped\n";
  return 0;
}
