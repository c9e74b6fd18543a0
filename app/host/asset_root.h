#pragma once
// Where the program finds its assets: the directory named by QUELMOR_ASSET_DIR when that is set,
// otherwise "data" beside the executable. The directory holds ".env" and "assets/...".

#include <QString>

#include <filesystem>

namespace quelmor {

std::filesystem::path resolveAssetRoot(const QString& executableDir);

}  // namespace quelmor
