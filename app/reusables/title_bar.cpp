#include "reusables/title_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <cmath>

#include "reusables/brand.h"
#include "reusables/media_size.h"
#include "reusables/surface.h"

namespace quelmor {

namespace {

// A left arrow in the theme's text colour, drawn rather than taken from a style so it looks the
// same on every platform.
QIcon backArrow() {
  QPixmap pixmap(48, 48);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(themeOnSurface(), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(pen);
  QPainterPath arrow;
  arrow.moveTo(38, 24);
  arrow.lineTo(10, 24);
  arrow.moveTo(22, 11);
  arrow.lineTo(9, 24);
  arrow.lineTo(22, 37);
  painter.drawPath(arrow);
  return QIcon(pixmap);
}

}  // namespace

TitleBar::TitleBar(const QString& title, double fontSize, std::function<void()> back, double indent,
                   QWidget* parent)
    : QWidget(parent) {
  if (!back) {
    build(title, fontSize, nullptr, static_cast<int>(std::lround(indent)), 0);
    return;
  }
  back_ = new QToolButton(this);
  back_->setObjectName(QStringLiteral("backButton"));
  back_->setIcon(backArrow());
  back_->setIconSize(QSize(24, 24));
  back_->setFixedSize(kHeight, kHeight);
  back_->setAutoRaise(true);
  back_->setStyleSheet(
      QStringLiteral("QToolButton { border: none; background: transparent; border-radius: 28px; }"
                     " QToolButton:focus, QToolButton:hover { background: %1; }")
          .arg(styleColor(backFocusTint())));
  back_->setFocusPolicy(Qt::TabFocus);
  back_->setCursor(Qt::PointingHandCursor);
  back_->setToolTip(QStringLiteral("Back"));
  back_->setAccessibleName(QStringLiteral("Back"));
  back_->setAccessibleDescription(QStringLiteral("Returns to the previous screen"));
  connect(back_, &QToolButton::clicked, this, [back = std::move(back)] { back(); });
  build(title, fontSize, back_, 0, 8);
}

TitleBar::TitleBar(const QString& title, double fontSize, QWidget* leading, int inset, int gap,
                   QWidget* parent)
    : QWidget(parent) {
  build(title, fontSize, leading, inset, gap);
  // Here the layout centres the title at its own height: for some font sizes this puts it a pixel
  // higher than a title centred in the bar's whole height, and the login's bar has always had it
  // there.
  layout()->setAlignment(title_, Qt::AlignLeft | Qt::AlignVCenter);
}

void TitleBar::build(const QString& title, double fontSize, QWidget* leading, int inset, int gap) {
  setObjectName(QStringLiteral("titleBar"));
  setFixedHeight(kHeight);
  paintSurface(this);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(inset, 0, 16, 0);
  row->setSpacing(0);
  if (leading) {
    leading_ = leading;
    row->addWidget(leading_);
    row->addSpacing(gap);
  }
  title_ = new QLabel(title, this);
  title_->setObjectName(QStringLiteral("titleLabel"));
  title_->setFont(sizedFont(fontSize, 500));
  title_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  setTextColor(title_, themeOnSurface());
  title_->setAccessibleName(title);
  row->addWidget(title_, 1);
}

}  // namespace quelmor
