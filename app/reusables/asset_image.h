#pragma once
// Pictures deployed with the program, read through the asset loader.

#include <QPixmap>

#include <string>

namespace quelmor {

// The picture of an asset key such as "assets/images/bg3.png", or a null pixmap (with a line in
// the developer log) when it is missing or unreadable: a screen then shows no picture.
QPixmap loadAssetPixmap(const std::string& key);

}  // namespace quelmor
