#pragma once
// The frame the error, question and optional-update dialogs share: a white card with an animated
// sign in its header, the title (in the brand colour unless the dialog says otherwise), the
// message, and the dialog's own buttons. It slides in from the top over one second (a dialog may
// enter its own way), dims the window behind it with black at 0.54 and closes once: on a button
// the dialog wires to closeOnce(), a tap outside the card or Escape. Closing only removes it; the
// screen behind keeps its state.

#include <QColor>
#include <QString>

#include <functional>

#include "reusables/modal_overlay.h"

class QBoxLayout;
class QLabel;
class QPropertyAnimation;

namespace quelmor {

// How a dialog's card differs from the error dialog's.
struct CardLook {
  double sideInset = 40;         // between the window's edges and the card
  QColor titleColor = QColor();  // invalid: the brand colour
  bool indentMessage = true;     // the message starts W / 20.57 in from the card's padding
};

class CardDialog : public ModalOverlay {
  Q_OBJECT
  Q_PROPERTY(double slideProgress READ slideProgress WRITE setSlideProgress)

 public:
  // Closes the dialog unless it is already closed; later requests are ignored.
  void closeOnce();
  bool isClosed() const { return closed_; }

  QWidget* card() const { return card_; }
  QLabel* titleLabel() const { return title_; }
  QLabel* messageLabel() const { return message_; }
  QPropertyAnimation* slideAnimation() const { return slide_; }

  double slideProgress() const { return slideProgress_; }
  void setSlideProgress(double progress);

  // Black at opacity 0.54.
  static QColor dimColor() { return QColor(0, 0, 0, 138); }
  static constexpr int kSlideMs = 1000;
  static constexpr int kSignDiameter = 84;

 signals:
  void closed();

 protected:
  // Builds the card with the sign that makeSign creates (diameter, parent card), the title and
  // the message; the parts are named namePrefix + "Card", "Title" and "Message".
  CardDialog(QWidget* context, const QString& namePrefix, const QString& title,
             const QString& message, const std::function<QWidget*(int, QWidget*)>& makeSign,
             const CardLook& look = CardLook());

  // Puts the dialog's buttons under the message, shows the dialog and lets it enter with `focus`
  // to be focused. Called once, at the end of the subclass's constructor.
  void showWithButtons(QBoxLayout* buttons, QWidget* focus);
  // The entrance: focuses `focus` and starts the slide-in.
  virtual void enter(QWidget* focus);

  QWidget* signWidget() const { return sign_; }

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void leaveRequested() override { closeOnce(); }

 private:
  void placeCard();

  QWidget* card_;
  QBoxLayout* layout_;
  QWidget* sign_;
  QLabel* title_;
  QLabel* message_;
  QPropertyAnimation* slide_;
  double slideProgress_ = 0;
  bool closed_ = false;
};

}  // namespace quelmor
