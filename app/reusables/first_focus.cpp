#include "reusables/first_focus.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace quelmor {

namespace {

// Watches the screen for its first Show event and then goes.
class FirstShowFocus : public QObject {
 public:
  FirstShowFocus(QWidget* screen, QWidget* first) : QObject(screen), first_(first) {
    screen->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      // In a window that is not active yet this makes `first` the window's focus widget, which
      // takes the focus as soon as the window is activated.
      if (first_) first_->setFocus(Qt::OtherFocusReason);
      watched->removeEventFilter(this);
      deleteLater();
    }
    return false;
  }

 private:
  QPointer<QWidget> first_;
};

}  // namespace

void focusOnFirstShow(QWidget* screen, QWidget* first) { new FirstShowFocus(screen, first); }

}  // namespace quelmor
