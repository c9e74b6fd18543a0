/*
 * Turns asset bytes into pixmaps; a load or decoding failure is logged and comes back as a null
 * pixmap, so callers test isNull() rather than catch.
 */
#include "reusables/asset_image.h"

#include <QLoggingCategory>

#include <algorithm>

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

QPixmap loadAssetPixmapFitting(const std::string& key, double width) {
  const QPixmap picture = loadAssetPixmap(key);
  // A null picture has width 0, which the scale below would divide by.
  if (picture.isNull()) return picture;
  const QSizeF natural = picture.deviceIndependentSize();
  const double scale = std::min(1.0, width / natural.width());
  // scaled() counts device pixels: 800 pixels at ratio 2 are 400 logical, and a width of 200 gives
  // 400 pixels, shown as 200.
  QPixmap shown = picture.scaled((natural * scale * picture.devicePixelRatio()).toSize(),
                                 Qt::KeepAspectRatio, Qt::SmoothTransformation);
  shown.setDevicePixelRatio(picture.devicePixelRatio());
  return shown;
}

}  // namespace quelmor
