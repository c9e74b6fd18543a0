/*
 * Keeps input away from a window while a layer lies over it. Open layers share one list, whose
 * order decides which layer of a window is topmost. Each layer also filters the events of the
 * whole application: input aimed at widgets beneath the topmost layer is swallowed, and key
 * presses among it go to handleBlockedKey, just like keys the layer receives itself. Opening
 * remembers the focused widget and closing tries to give the focus back.
 */
#include "reusables/modal_overlay.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <vector>

namespace quelmor {

namespace {
// Open overlays in the order they were opened; the last one of a window is its topmost.
std::vector<ModalOverlay*>& openOverlays() {
  // The list holds plain pointers and owns nothing, so an overlay must leave it before it is
  // destroyed.
  static std::vector<ModalOverlay*> overlays;
  return overlays;
}

// Whether another overlay still covers this window (focus then stays with that overlay).
bool anyOverlayCovers(QWidget* window) {
  for (ModalOverlay* overlay : openOverlays()) {
    if (overlay->window() == window && overlay->isVisible()) return true;
  }
  return false;
}

// Event types not listed here, such as painting, timers and resizing, still reach the widgets
// below, so the covered screen keeps updating.
bool isInput(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
      return true;
    default:
      return false;
  }
}
}  // namespace

// The overlay becomes a child of the top-level window, not of the context itself, so that it can
// cover everything. With a null context it has no parent and is a window of its own.
ModalOverlay::ModalOverlay(QWidget* context) : QWidget(context ? context->window() : nullptr) {
  setFocusPolicy(Qt::StrongFocus);
  // Stops mouse events the overlay leaves unhandled from travelling on to the window beneath it.
  setAttribute(Qt::WA_NoMousePropagation);
  if (parentWidget()) parentWidget()->installEventFilter(this);
  qApp->installEventFilter(this);
}

ModalOverlay::~ModalOverlay() {
  // Covers an overlay destroyed while still open; after closeLayer there is nothing left to
  // remove.
  auto& overlays = openOverlays();
  overlays.erase(std::remove(overlays.begin(), overlays.end(), this), overlays.end());
}

void ModalOverlay::open() {
  // Must be read before the layer takes the focus below, or the overlay would remember itself.
  previousFocus_ = QApplication::focusWidget();
  if (parentWidget()) setGeometry(parentWidget()->rect());
  openOverlays().push_back(this);
  show();
  raise();
  setFocus(Qt::OtherFocusReason);
}

void ModalOverlay::closeLayer() {
  auto& overlays = openOverlays();
  // Leaves the list before the focus check, so that this overlay does not count as one that still
  // covers the window.
  overlays.erase(std::remove(overlays.begin(), overlays.end(), this), overlays.end());
  hide();
  if (previousFocus_ && previousFocus_->isEnabled() && previousFocus_->isVisible() &&
      !anyOverlayCovers(previousFocus_->window())) {
    previousFocus_->setFocus(Qt::OtherFocusReason);
  }
}

bool ModalOverlay::isTopmost() const {
  const auto& overlays = openOverlays();
  // Searches from the newest entry, and the first one in this window decides. With A and B open in
  // one window and C opened later in another, B and C are both topmost, A is not.
  for (auto it = overlays.rbegin(); it != overlays.rend(); ++it) {
    if ((*it)->window() == window()) return *it == this;
  }
  return false;
}

bool ModalOverlay::belongsToThisWindow(QObject* target) const {
  // An application-wide filter also sees objects that are not widgets, so this test has to come
  // before the cast.
  if (!target->isWidgetType()) return false;
  auto* widget = static_cast<QWidget*>(target);
  return widget->window() == window() && widget != this && !isAncestorOf(widget);
}

bool ModalOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) {
    setGeometry(parentWidget()->rect());
    return false;
  }
  if (!isVisible() || !isInput(event->type()) || !isTopmost() || !belongsToThisWindow(watched)) {
    return false;
  }
  if (event->type() == QEvent::KeyPress) handleBlockedKey(static_cast<QKeyEvent*>(event));
  // Returning true ends delivery. Of the swallowed events only key presses are looked at first, so
  // Escape works even if a field below still holds the focus.
  return true;
}

void ModalOverlay::keyPressEvent(QKeyEvent* event) { handleBlockedKey(event); }

void ModalOverlay::handleBlockedKey(QKeyEvent* event) {
  if (leavablePanel_ && (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back)) {
    leaveRequested();
  }
  // Accepted whether or not it was used, since an ignored key would pass on to the parent widget.
  event->accept();
}

// A null panel, or one that has since been destroyed, makes the layer one that cannot be left by
// tap or key.
void ModalOverlay::setLeavable(QWidget* panel) { leavablePanel_ = panel; }

void ModalOverlay::mousePressEvent(QMouseEvent* event) {
  if (!leavablePanel_) {
    QWidget::mousePressEvent(event);
    return;
  }
  // The position is in the overlay's coordinates and geometry() in those of the panel's parent, so
  // the panel must be a direct child of the overlay.
  if (!leavablePanel_->geometry().contains(event->position().toPoint())) leaveRequested();
  event->accept();
}

bool ModalOverlay::focusNextPrevChild(bool next) {
  // Tab moves only between this overlay's own controls.
  QWidget* current = focusWidget();
  QWidget* candidate = current
                           ? (next ? current->nextInFocusChain() : current->previousInFocusChain())
                           : nextInFocusChain();
  // The focus chain is a ring through the whole window, so foreign widgets are stepped over until
  // the search is back at its start. The overlay accepts Tab focus too and counts as a stop.
  while (candidate && candidate != current) {
    if ((candidate == this || isAncestorOf(candidate)) && candidate->isVisible() &&
        candidate->isEnabled() && (candidate->focusPolicy() & Qt::TabFocus)) {
      candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
    candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
  }
  // True even when no other stop was found: the focus stays put and Qt does not look for one
  // outside the overlay.
  return true;
}

}  // namespace quelmor
