// quelmor: the Linux host of the application library.

#include <QApplication>

#include "asset_root.h"
#include "host_runner.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("quelmor"));
  QApplication::setOrganizationName(QStringLiteral("Norvane"));

  quelmor::StartupOptions options;
  options.assetRoot = quelmor::resolveAssetRoot(QApplication::applicationDirPath());
  return quelmor::runHost(application, options);
}
