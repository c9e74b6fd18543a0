/*
 * Turns fractions of the content area into lengths and fonts. One window is remembered for the
 * whole program and also marked with a property; sizes are looked up at each call, so a value
 * computed earlier does not follow a later resize.
 */
#include "reusables/media_size.h"

#include <QPointer>
#include <QWidget>

#include <cmath>

namespace quelmor {

namespace {
// The QPointer empties itself when the window is destroyed, and sizes then fall back to the fixed
// 500 x 700.
QPointer<QWidget>& contentWindow() {
  static QPointer<QWidget> window;
  return window;
}
const char* const kContentAreaProperty = "quelmorContentArea";
}  // namespace

void setContentAreaWindow(QWidget* window) {
  window->setProperty(kContentAreaProperty, true);
  contentWindow() = window;
}

QSize contentAreaSize(const QWidget* context) {
  if (context) {
    const QWidget* top = context->window();
    if (top && top->property(kContentAreaProperty).toBool()) return top->size();
  }
  // Also reached by a widget whose own top-level window is not marked, such as one without a
  // parent yet.
  if (contentWindow()) return contentWindow()->size();
  return QSize(kWindowWidth, kWindowHeight);
}

double kDeviceWidth(const QWidget* context, double divisor) {
  return contentAreaSize(context).width() / divisor;
}

double kDeviceHeight(const QWidget* context, double divisor) {
  return contentAreaSize(context).height() / divisor;
}

// Halves round away from zero: 12.5 gives 13 and 500 / 45 = 11.11 gives 11.
int px(double value) { return static_cast<int>(std::lround(value)); }

void setTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::Text, color);
  widget->setPalette(palette);
}

QFont sizedFont(double pixelSize, int weight) {
  QFont font;
  // Qt rejects a pixel size of 0 or less, so 0.3, which rounds to 0, becomes 1.
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
  font.setWeight(static_cast<QFont::Weight>(weight));
  return font;
}

}  // namespace quelmor
