#pragma once
// The size rule: most text sizes, gaps and margins are fractions of the window's content area.
// kDeviceWidth(context, 45) is the content width / 45; kDeviceHeight likewise for the height.

#include <QColor>
#include <QFont>
#include <QSize>

class QWidget;

namespace quelmor {

// The fixed content size of the program's window.
inline constexpr int kWindowWidth = 500;
inline constexpr int kWindowHeight = 700;

// Marks a top-level widget as the program's window: its size is the content area.
void setContentAreaWindow(QWidget* window);

// The content area seen from a widget: the size of the program's window when the widget lies in
// it (or when the widget is not placed yet and the program's window exists); 500 x 700 otherwise.
// Read afresh at every call.
QSize contentAreaSize(const QWidget* context);

double kDeviceWidth(const QWidget* context, double divisor);
double kDeviceHeight(const QWidget* context, double divisor);

// A length from the size rule in whole pixels, rounded to the nearest, for margins, gaps and
// fixed sizes.
int px(double value);

// Sets the colour of a label's (or any widget's) text.
void setTextColor(QWidget* widget, const QColor& color);

// A font of the given size in logical pixels (rounded to whole pixels) and weight (400, 500, 700).
QFont sizedFont(double pixelSize, int weight = 400);

}  // namespace quelmor
