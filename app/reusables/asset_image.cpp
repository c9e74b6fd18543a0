#include "reusables/asset_image.h"

#include <QLoggingCategory>

#include "protocol/config/asset_loader.h"

namespace quelmor {

Q_LOGGING_CATEGORY(lcAssets, "quelmor.assets")

QPixmap loadAssetPixmap(const std::string& key) {
  QPixmap pixmap;
  try {
    const std::string bytes = AssetLoader::instance().loadBytes(key);
    if (!pixmap.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                             static_cast<uint>(bytes.size()))) {
      qCWarning(lcAssets) << "picture could not be decoded:" << key.c_str();
    }
  } catch (const std::exception& e) {
    qCWarning(lcAssets) << e.what();
  }
  return pixmap;
}

}  // namespace quelmor
