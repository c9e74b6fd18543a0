#pragma once
// Every colour of the program: the one brand colour, the light theme around it, the greys and the
// tints, each named once here.

#include <QColor>
#include <QString>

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
// The darker grey of secondary text: the home screen's instruction, the update explanation.
inline QColor secondaryTextGrey() { return QColor(0x75, 0x75, 0x75); }
// The light grey of the home screen's boxes.
inline QColor boxGrey() { return QColor(0xEE, 0xEE, 0xEE); }

// The one red of error texts and of the lines under fields in error, on every screen. This
// shade keeps small text readable on white (contrast about 5:1).
inline QColor errorRed() { return QColor(0xD3, 0x2F, 0x2F); }

// The discs of the dialogs' animated signs: error, question and information.
inline QColor errorSignRed() { return QColor(0xE5, 0x39, 0x35); }
inline QColor questionSignBlue() { return QColor(0x1E, 0x88, 0xE5); }
inline QColor infoSignBlue() { return QColor(0x21, 0x96, 0xF3); }

// `color` at the opacity `alpha` (0 to 255).
inline QColor withAlpha(QColor color, int alpha) {
  color.setAlpha(alpha);
  return color;
}

// The round tint behind an icon button in the title bar that has the keyboard focus or the
// mouse: the brand colour for the login's menu button (darker while pressed), the text colour for
// the back control.
inline QColor brandFocusTint() { return withAlpha(brandColor(), 31); }
inline QColor brandPressedTint() { return withAlpha(brandColor(), 61); }
inline QColor backFocusTint() { return withAlpha(themeOnSurface(), 20); }

// The input field: translucent white (opacity 0.4) behind the text; text and placeholder of a
// disabled field at opacity 0.38.
inline QColor fieldBackground() { return withAlpha(themeSurface(), 102); }
inline QColor disabledFieldText() { return withAlpha(themeOnSurface(), 97); }
inline QColor disabledFieldLabel() { return withAlpha(themeOnSurfaceVariant(), 97); }

// A colour as a style sheet writes it: "rgba(149, 41, 142, 31)".
inline QString styleColor(const QColor& color) {
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(color.red())
      .arg(color.green())
      .arg(color.blue())
      .arg(color.alpha());
}

}  // namespace quelmor
