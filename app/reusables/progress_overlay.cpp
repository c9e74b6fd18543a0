/*
 * Freezes a blurred picture of the window at construction and paints it under a veil and a spinner
 * for as long as the overlay lives. The phase loop writes `phase_` and triggers each repaint, and
 * paintEvent derives every dot's opacity from that one value. An overlay made by showOver ends
 * with dismiss, which stops the loop, closes the layer and schedules the deletion.
 */
#include "reusables/progress_overlay.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>
#include <vector>

#include "reusables/brand.h"
#include "reusables/media_size.h"
#include "reusables/phase_loop.h"

namespace quelmor {

namespace {

// One horizontal and one vertical running-sum pass over a premultiplied ARGB image.
void boxPass(QImage& image, int radius, bool horizontal) {
  const int width = image.width();
  const int height = image.height();
  const int lines = horizontal ? height : width;
  const int length = horizontal ? width : height;
  std::vector<QRgb> line(static_cast<std::size_t>(length));
  for (int l = 0; l < lines; ++l) {
    auto at = [&](int i) -> QRgb& {
      return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(l))[i]
                        : reinterpret_cast<QRgb*>(image.scanLine(i))[l];
    };
    // The line is copied first because the results go back into the image; reading from there
    // would average pixels that are already blurred.
    for (int i = 0; i < length; ++i) line[static_cast<std::size_t>(i)] = at(i);
    for (int i = 0; i < length; ++i) {
      int a = 0, r = 0, g = 0, b = 0, n = 0;
      // The window is cut off at the ends of the line and `n` counts what is left: with radius 1,
      // the first pixel averages two values, an inner one three.
      for (int k = std::max(0, i - radius); k <= std::min(length - 1, i + radius); ++k) {
        const QRgb p = line[static_cast<std::size_t>(k)];
        a += qAlpha(p);
        r += qRed(p);
        g += qGreen(p);
        b += qBlue(p);
        ++n;
      }
      at(i) = qRgba(r / n, g / n, b / n, a / n);
    }
  }
}

}  // namespace

QImage blurred(const QImage& source, int radius) {
  // Averaging premultiplied values weights each colour by its alpha, and boxPass relies on this
  // format's 32-bit pixels for its QRgb casts.
  QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (radius <= 0 || image.isNull()) return image;
  for (int pass = 0; pass < 3; ++pass) {
    boxPass(image, radius, true);
    boxPass(image, radius, false);
  }
  return image;
}

ProgressOverlay* ProgressOverlay::showOver(QWidget* context) {
  return new ProgressOverlay(context);
}

ProgressOverlay::ProgressOverlay(QWidget* context) : ModalOverlay(context) {
  setObjectName(QStringLiteral("progressOverlay"));
  if (QWidget* window = parentWidget()) {
    // What the window shows now, softened: the overlay keeps it while the request runs.
    backdrop_ = blurred(window->grab().toImage(), 1);
  }
  spin_ = startPhaseLoop(this, kTurnMs, phase_);
  open();
}

int ProgressOverlay::turnMs() const { return spin_->duration(); }

void ProgressOverlay::dismiss() {
  // deleteLater leaves the object alive until the event loop runs, so a second call can still
  // arrive and must not close the layer again.
  if (dismissed_) return;
  dismissed_ = true;
  spin_->stop();
  closeLayer();
  deleteLater();
}

void ProgressOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!backdrop_.isNull()) painter.drawImage(rect(), backdrop_);
  painter.fillRect(rect(), veilColor());

  // Twelve dots on a circle of H/10.53; each fades out after its turn, so the bright dot goes
  // round.
  const double size = kDeviceHeight(this, 10.5314285714);
  const QPointF centre = QRectF(rect()).center();
  const double dot = size * 0.15;
  const double orbit = size / 2 - dot / 2;
  painter.setPen(Qt::NoPen);
  for (int i = 0; i < kDots; ++i) {
    // `since` is the part of a turn that has passed since this dot was brightest. At phase 0.25,
    // dot 3 gives 0 and is opaque; dot 6 gives -0.25, which floor wraps to 0.75, so its alpha is
    // 0.25.
    double since = phase_ - static_cast<double>(i) / kDots;
    since -= std::floor(since);
    QColor colour = brandColor();
    colour.setAlphaF(1.0 - since);
    painter.setBrush(colour);
    // Subtracting a quarter turn puts dot 0 at the top; as y grows downwards, the dots then follow
    // clockwise.
    const double angle = 2 * M_PI * i / kDots - M_PI / 2;
    painter.drawEllipse(
        QPointF(centre.x() + orbit * std::cos(angle), centre.y() + orbit * std::sin(angle)),
        dot / 2, dot / 2);
  }
}

}  // namespace quelmor
