#pragma once
// The DPI of one monitor (96 = 100 %), as the host needs it to size its window on that monitor.

#include "platform/engine/quelmor_engine.h"

namespace quelmor::engine {

// Windows: the monitor's own effective DPI (GetDpiForMonitor, Windows 8.1 and later), else the
// scale of the Qt screen with the monitor's device name. Elsewhere, and for an unknown monitor:
// the primary screen's scale. Needs a QGuiApplication.
unsigned dpiForMonitor(QuelmorNativeMonitor monitor);

}  // namespace quelmor::engine
