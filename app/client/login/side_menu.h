#pragma once
// The login screen's side menu: a panel that slides in from the left over a dimmed window, with a
// header band in the brand colour, "Open Self service Portal" and "Open Internet Banking" (launch
// icons), and "More" (three dots), which expands in place to show "Reactivate" (refresh icon).
// Choosing an entry closes the menu first, then reports the choice. A tap beside the panel or
// Escape closes it. It takes all input of the window while open and is deleted when closed.

#include <QAbstractButton>
#include <QIcon>

#include "reusables/modal_overlay.h"

class QPropertyAnimation;

namespace quelmor::login {

// One entry of the menu: an icon, a text and, for an expandable entry, a chevron. Enter, Return
// and Space choose it.
class MenuTile : public QAbstractButton {
  Q_OBJECT

 public:
  MenuTile(const QIcon& icon, const QString& title, int indent, QWidget* parent);
  void setTrailing(const QIcon& icon) {
    trailing_ = icon;
    update();
  }
  QSize sizeHint() const override;

  static constexpr int kHeight = 56;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QIcon trailing_;
  int indent_;
};

class SideMenu : public ModalOverlay {
  Q_OBJECT
  Q_PROPERTY(double slide READ slide WRITE setSlide)

 public:
  // Opens over the window of `context`, sliding in.
  explicit SideMenu(QWidget* context);

  // Closes the menu (it is deleted afterwards). Later calls do nothing.
  void closeMenu();
  bool isClosing() const { return closing_; }

  QWidget* panel() const { return panel_; }
  QWidget* header() const { return header_; }
  MenuTile* sspTile() const { return ssp_; }
  MenuTile* ibTile() const { return ib_; }
  MenuTile* moreTile() const { return more_; }
  MenuTile* reactivateTile() const { return reactivate_; }
  bool isMoreExpanded() const { return expanded_; }
  void setMoreExpanded(bool expanded);

  double slide() const { return slide_; }
  void setSlide(double slide);

  static constexpr int kPanelWidth = 304;
  static constexpr int kHeaderHeight = 160;
  static constexpr int kSlideMs = 250;

 signals:
  void sspChosen();
  void ibChosen();
  void reactivateChosen();
  void closed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void leaveRequested() override { closeMenu(); }

 private:
  void placePanel();
  // Closes the menu, then emits the choice.
  void choose(void (SideMenu::*signal)());

  QWidget* panel_;
  QWidget* header_;
  MenuTile* ssp_;
  MenuTile* ib_;
  MenuTile* more_;
  MenuTile* reactivate_;
  QPropertyAnimation* animation_;
  double slide_ = 0;
  bool expanded_ = false;
  bool closing_ = false;
};

}  // namespace quelmor::login
