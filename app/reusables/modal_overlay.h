#pragma once
// A layer over the whole window of a screen that takes all input while it is the topmost one:
// clicks land on it because it covers the window, and key, mouse and wheel events meant for any
// other widget of that window are swallowed. It follows the window's size.

#include <QPointer>
#include <QWidget>

namespace quelmor {

class ModalOverlay : public QWidget {
  Q_OBJECT

 public:
  explicit ModalOverlay(QWidget* context);
  ~ModalOverlay() override;

  // Whether this overlay is the topmost open one of its window.
  bool isTopmost() const;

 protected:
  // Shows the layer over the window and takes the keyboard focus.
  void open();
  // Hides the layer and gives the focus back to the widget that had it before, if it still can
  // take it.
  void closeLayer();
  // A key that reached the window while this overlay is topmost. On a layer the customer may
  // leave, Escape and Back ask to leave it.
  virtual void handleBlockedKey(QKeyEvent* event);

  // Makes this a layer the customer may leave: a tap outside `panel` (the card, the menu's panel)
  // and Escape or Back call leaveRequested(). Taps on the panel's empty parts do nothing.
  void setLeavable(QWidget* panel);
  // What leaving does (closing the dialog or the menu).
  virtual void leaveRequested() {}

  void mousePressEvent(QMouseEvent* event) override;

  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  bool belongsToThisWindow(QObject* target) const;

  QPointer<QWidget> previousFocus_;
  QPointer<QWidget> leavablePanel_;
};

}  // namespace quelmor
