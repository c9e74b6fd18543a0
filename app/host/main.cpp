// quelmor: the Linux host of the application library.

#include <QApplication>

#include "asset_root.h"
#include "first_paint_probe.h"
#include "host_runner.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("quelmor"));
  QApplication::setOrganizationName(QStringLiteral("Norvane"));
  // Off unless QUELMOR_FIRST_FRAME is set (start-up benchmark).
  quelmor::installFirstPaintProbeFromEnvironment();

  quelmor::StartupOptions options;
  options.assetRoot = quelmor::resolveAssetRoot(QApplication::applicationDirPath());
  return quelmor::runHost(application, options);
}
