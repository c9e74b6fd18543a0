#pragma once
// The program's one brand colour and the colours of the light theme around it.

#include <QColor>

namespace quelmor {

// Opaque red 0x95, green 0x29, blue 0x8E.
inline constexpr QRgb kBrandColorArgb = 0xFF95298E;
inline QColor brandColor() { return QColor::fromRgba(kBrandColorArgb); }

// The light theme derived from a deep-purple seed: primary for indicators, surface for screens,
// onSurface for ordinary text.
inline QColor themePrimary() { return QColor(0x67, 0x50, 0xA4); }
inline QColor themeSurface() { return QColor(0xFF, 0xFF, 0xFF); }
inline QColor themeOnSurface() { return QColor(0x1D, 0x1B, 0x20); }
inline QColor themeOnSurfaceVariant() { return QColor(0x49, 0x45, 0x4F); }

// The platform's standard mid grey: hints and the labels of the PIN fields.
inline QColor midGrey() { return QColor(0x9E, 0x9E, 0x9E); }

// The one red of error texts and of the lines under fields in error, on every screen. This
// shade keeps small text readable on white (contrast about 5:1).
inline QColor errorRed() { return QColor(0xD3, 0x2F, 0x2F); }

}  // namespace quelmor
