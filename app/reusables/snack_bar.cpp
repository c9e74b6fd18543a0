/*
 * Puts a message label over the bottom strip of a top-level window, follows that window's resizes
 * through an event filter, and lets a timer delete it.
 */
#include "reusables/snack_bar.h"

#include <QEvent>
#include <QTimer>

#include "reusables/media_size.h"
#include "reusables/surface.h"

namespace quelmor {

SnackBar::SnackBar(QWidget* window, const QString& text) : QLabel(text, window) {
  setObjectName(QStringLiteral("snackBar"));
  setAccessibleName(text);
  setAccessibleDescription(QStringLiteral("Message"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  fillBackground(this, backgroundColor());
  setTextColor(this, Qt::white);
  setFont(sizedFont(14));
  setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
  setContentsMargins(16, 0, 16, 0);
  window->installEventFilter(this);
  place();
}

SnackBar* SnackBar::showOver(QWidget* context, const QString& text, int durationMs) {
  QWidget* window = context ? context->window() : nullptr;
  if (!window) return nullptr;
  auto* bar = new SnackBar(window, text);
  bar->show();
  bar->raise();
  // With the bar as context object, the call is dropped if the window has already destroyed the
  // bar.
  QTimer::singleShot(durationMs, bar, &QObject::deleteLater);
  return bar;
}

void SnackBar::place() {
  QWidget* window = parentWidget();
  // No layout manages the bar; in an 800 by 600 window it covers y 552 to 600.
  setGeometry(0, window->height() - kHeight, window->width(), kHeight);
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) place();
  return QLabel::eventFilter(watched, event);
}

}  // namespace quelmor
