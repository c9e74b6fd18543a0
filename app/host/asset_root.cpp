#include "asset_root.h"

#include <QtGlobal>

namespace quelmor {

std::filesystem::path resolveAssetRoot(const QString& executableDir) {
  const QString configured = qEnvironmentVariable("QUELMOR_ASSET_DIR");
  if (!configured.isEmpty()) return std::filesystem::path(configured.toStdString());
  return std::filesystem::path(executableDir.toStdString()) / "data";
}

}  // namespace quelmor
