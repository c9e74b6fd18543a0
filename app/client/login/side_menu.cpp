/*
 * Slides a panel of tiles in from the left over a darkening scrim. The constructor does the whole
 * opening: it builds the panel, opens the layer and starts an animation whose value sets both the
 * panel's position and the scrim's strength. A click on a portal or reactivation tile closes the
 * menu first and then emits the matching signal, while "More" only folds its sub-entry in or out.
 * A menu serves once: closing it also schedules its deletion, so the login screen creates a new
 * one for each opening.
 */
#include "client/login/side_menu.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <cmath>

#include "client/login/login_icons.h"
#include "reusables/brand.h"
#include "reusables/error_dialog.h"
#include "reusables/media_size.h"
#include "reusables/surface.h"

namespace quelmor::login {

namespace {
constexpr int kIconSize = 24;
constexpr int kTilePadding = 16;
constexpr int kIconGap = 32;
}  // namespace

MenuTile::MenuTile(const QIcon& icon, const QString& title, int indent, QWidget* parent)
    : QAbstractButton(parent), indent_(indent) {
  setIcon(icon);
  setText(title);
  setAccessibleName(title);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  // Makes Qt repaint the tile when the pointer enters or leaves; the tint in paintEvent depends on
  // that.
  setAttribute(Qt::WA_Hover);
  setFont(sizedFont(15, 400));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The width is only a preference, as the horizontal policy lets the layout stretch the tile; the
// height is fixed.
QSize MenuTile::sizeHint() const { return QSize(SideMenu::kPanelWidth, kHeight); }

void MenuTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Hover and keyboard focus show a light tint of the brand colour.
  if (hasFocus() || underMouse() || isDown()) {
    QColor tint = brandColor();
    tint.setAlpha(isDown() ? 46 : 26);
    painter.fillRect(rect(), tint);
  }
  // The indent shifts icon and text together: with 0 the icon starts at 16 and the text at 16 + 24
  // + 32 = 72, with 16 they start at 32 and 88.
  const int left = kTilePadding + indent_;
  const QRect iconRect(left, (height() - kIconSize) / 2, kIconSize, kIconSize);
  icon().paint(&painter, iconRect);
  int right = width() - kTilePadding;
  if (!trailing_.isNull()) {
    const QRect trailingRect(right - kIconSize, (height() - kIconSize) / 2, kIconSize, kIconSize);
    trailing_.paint(&painter, trailingRect);
    // Moves the text's right limit in by the trailing icon and a gap of 8, so that a long title
    // does not run under the chevron.
    right -= kIconSize + 8;
  }
  painter.setPen(themeOnSurface());
  painter.setFont(font());
  const QRect textRect(iconRect.right() + 1 + kIconGap, 0, right - iconRect.right() - kIconGap,
                       height());
  painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text());
}

void MenuTile::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    click();
    event->accept();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

SideMenu::SideMenu(QWidget* context) : ModalOverlay(context) {
  setObjectName(QStringLiteral("sideMenu"));
  setAccessibleName(QStringLiteral("Side menu"));

  panel_ = new QWidget(this);
  panel_->setObjectName(QStringLiteral("sideMenuPanel"));
  paintSurface(panel_);
  // A tap beside the panel or Escape closes the menu.
  setLeavable(panel_);

  auto* column = new QVBoxLayout(panel_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  header_ = new QWidget(panel_);
  header_->setObjectName(QStringLiteral("sideMenuHeader"));
  header_->setFixedHeight(kHeaderHeight);
  fillBackground(header_, brandColor());
  column->addWidget(header_);

  const QColor iconColour = themeOnSurfaceVariant();
  ssp_ =
      new MenuTile(launchIcon(iconColour), QStringLiteral("Open Self service Portal"), 0, panel_);
  ssp_->setObjectName(QStringLiteral("sspTile"));
  ssp_->setAccessibleDescription(
      QStringLiteral("Opens the bank's self-service portal in the browser"));
  ib_ = new MenuTile(launchIcon(iconColour), QStringLiteral("Open Internet Banking"), 0, panel_);
  ib_->setObjectName(QStringLiteral("ibTile"));
  ib_->setAccessibleDescription(QStringLiteral("Opens internet banking in the browser"));
  more_ = new MenuTile(moreIcon(iconColour), QStringLiteral("More"), 0, panel_);
  more_->setObjectName(QStringLiteral("moreTile"));
  reactivate_ = new MenuTile(refreshIcon(iconColour), QStringLiteral("Reactivate"), 16, panel_);
  reactivate_->setObjectName(QStringLiteral("reactivateTile"));
  reactivate_->setAccessibleDescription(
      QStringLiteral("Starts the enrolment of this device over, after a confirmation"));
  for (QWidget* tile : {static_cast<QWidget*>(ssp_), static_cast<QWidget*>(ib_),
                        static_cast<QWidget*>(more_), static_cast<QWidget*>(reactivate_)}) {
    column->addWidget(tile);
  }
  column->addStretch(1);
  // Gives the tile its first chevron and description and starts with "Reactivate" hidden.
  setMoreExpanded(false);

  connect(ssp_, &QAbstractButton::clicked, this, [this] { choose(&SideMenu::sspChosen); });
  connect(ib_, &QAbstractButton::clicked, this, [this] { choose(&SideMenu::ibChosen); });
  connect(more_, &QAbstractButton::clicked, this, [this] { setMoreExpanded(!expanded_); });
  connect(reactivate_, &QAbstractButton::clicked, this,
          [this] { choose(&SideMenu::reactivateChosen); });

  // The property is looked up by name at run time, so renaming it without changing this string
  // still compiles but stops the slide.
  animation_ = new QPropertyAnimation(this, "slide", this);
  animation_->setDuration(kSlideMs);
  animation_->setEasingCurve(QEasingCurve::OutCubic);

  // The panel has to exist by now, because a resize of the layer calls placePanel, which uses it
  // without a check.
  open();
  placePanel();
  ssp_->setFocus(Qt::OtherFocusReason);
  animation_->setStartValue(0.0);
  animation_->setEndValue(1.0);
  animation_->start();
}

void SideMenu::setMoreExpanded(bool expanded) {
  expanded_ = expanded;
  // A hidden tile takes no room in the column and is skipped by the Tab key.
  reactivate_->setVisible(expanded);
  more_->setTrailing(chevronIcon(themeOnSurfaceVariant(), expanded));
  more_->setAccessibleDescription(expanded ? QStringLiteral("Expanded; hides Reactivate")
                                           : QStringLiteral("Collapsed; shows Reactivate"));
}

void SideMenu::setSlide(double slide) {
  slide_ = slide;
  placePanel();
  update();
}

void SideMenu::placePanel() {
  // Leaves at least 56 pixels of scrim beside the panel: a layer 300 wide allows a panel of at
  // most 244. While the layer has no width yet, the full panel width is used.
  const int width = std::min(kPanelWidth, this->width() > 0 ? this->width() - 56 : kPanelWidth);
  // At slide 0 the panel lies wholly beyond the left edge, at 1 it is flush with it; a panel 240
  // wide stands at -120 halfway.
  panel_->setGeometry(static_cast<int>(std::lround(-width + width * slide_)), 0, width, height());
}

void SideMenu::resizeEvent(QResizeEvent* event) {
  ModalOverlay::resizeEvent(event);
  // Uses the current slide value, so a resize during the animation keeps the panel's progress.
  placePanel();
}

void SideMenu::paintEvent(QPaintEvent*) {
  // The scrim darkens with the panel's way in.
  QPainter painter(this);
  QColor scrim = ErrorDialog::dimColor();
  scrim.setAlphaF(scrim.alphaF() * slide_);
  painter.fillRect(rect(), scrim);
}

// Closing comes first, so listeners get closed() before the choice. The menu can still emit
// afterwards because deleteLater only queues the deletion. Once closing has begun, further clicks
// are dropped and no second choice is sent.
void SideMenu::choose(void (SideMenu::*signal)()) {
  if (closing_) return;
  closeMenu();
  emit(this->*signal)();
}

void SideMenu::closeMenu() {
  if (closing_) return;
  // Set before anything else, so that a call arriving from closeLayer or a closed() listener
  // returns at once and closed() is emitted only once.
  closing_ = true;
  animation_->stop();
  // Gone at once, so the window takes input again before the chosen action runs.
  closeLayer();
  emit closed();
  deleteLater();
}

}  // namespace quelmor::login
