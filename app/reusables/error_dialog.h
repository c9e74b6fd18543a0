#pragma once
// The error dialog: a card with an animated error sign in its header, the title in the brand
// colour, the message and one "Close" button. It slides in from the top over one second, dims
// the window behind it with black at 0.54 and closes once: on "Close", a tap outside the card or
// Escape. Closing only removes it; the screen behind keeps its state.

#include <QPointer>
#include <QString>

#include "reusables/modal_overlay.h"

class QLabel;
class QPropertyAnimation;
class QPushButton;

namespace quelmor {

class ErrorSign;

class ErrorDialog : public ModalOverlay {
  Q_OBJECT
  Q_PROPERTY(double slideProgress READ slideProgress WRITE setSlideProgress)

 public:
  ErrorDialog(QWidget* context, const QString& message, const QString& title);

  // Closes the dialog unless it is already closed; later requests are ignored.
  void closeOnce();
  bool isClosed() const { return closed_; }

  QWidget* card() const { return card_; }
  QPushButton* closeButton() const { return closeButton_; }
  QLabel* titleLabel() const { return title_; }
  QLabel* messageLabel() const { return message_; }
  ErrorSign* sign() const { return sign_; }
  QPropertyAnimation* slideAnimation() const { return slide_; }

  double slideProgress() const { return slideProgress_; }
  void setSlideProgress(double progress);

  // Black at opacity 0.54.
  static QColor dimColor() { return QColor(0, 0, 0, 138); }
  static constexpr int kSlideMs = 1000;

 signals:
  void closed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void handleBlockedKey(QKeyEvent* event) override;

 private:
  void placeCard();

  QWidget* card_;
  ErrorSign* sign_;
  QLabel* title_;
  QLabel* message_;
  QPushButton* closeButton_;
  QPropertyAnimation* slide_;
  double slideProgress_ = 0;
  bool closed_ = false;
};

}  // namespace quelmor
