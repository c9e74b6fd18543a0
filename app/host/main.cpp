// quelmor: the Linux host of the application library.

#include <QApplication>

#include <cstdio>
#include <exception>

#include "asset_root.h"
#include "base/openssl_start.h"
#include "first_paint_probe.h"
#include "host_runner.h"

int main(int argc, char** argv) {
  // Before Qt or anything else can touch OpenSSL: no configuration file is ever read.
  try {
    quelmor::startOpenSslWithoutConfiguration();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quelmor could not start: %s\n", e.what());
    return 1;
  }
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("quelmor"));
  QApplication::setOrganizationName(QStringLiteral("Norvane"));
  // Off unless QUELMOR_FIRST_FRAME is set (start-up benchmark).
  quelmor::installFirstPaintProbeFromEnvironment();

  quelmor::StartupOptions options;
  options.assetRoot = quelmor::resolveAssetRoot(QApplication::applicationDirPath());
  return quelmor::runHost(application, options);
}
