#pragma once
// Pictures deployed with the program, read through the asset loader.

#include <QPixmap>

#include <string>

namespace quelmor {

// The picture of an asset key such as "assets/images/bg3.png", or a null pixmap (with a line in
// the developer log) when it is missing or unreadable: a screen then shows no picture.
QPixmap loadAssetPixmap(const std::string& key);

// The same picture, shrunk (never enlarged) to at most `width` logical pixels wide with its
// proportions kept, sharp on high-density screens.
QPixmap loadAssetPixmapFitting(const std::string& key, double width);

}  // namespace quelmor
