// Draws the program's pictures: assets/images/bg3.png (landing background), error.png (error
// screen) and appUpdatePic.png (update screen), and the Windows program icon (one 48 x 48
// 32-bit image). Run through scripts/make-images.sh.

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>

namespace {

const QColor kBrand(0x95, 0x29, 0x8E);
const QColor kBrandDeep(0x5A, 0x17, 0x63);
const QColor kBrandLight(0xF6, 0xEC, 0xF5);
const QColor kInk(0x3B, 0x2A, 0x43);
const QColor kLine(0xD8, 0xCC, 0xDA);

QColor withAlpha(QColor colour, int alpha) {
  colour.setAlpha(alpha);
  return colour;
}

// A shield outline with a rounded top and a pointed bottom, inside `box`.
QPainterPath shieldPath(const QRectF& box) {
  QPainterPath path;
  const double w = box.width(), h = box.height(), x = box.x(), y = box.y();
  path.moveTo(x + w / 2, y);
  path.cubicTo(x + w * 0.72, y + h * 0.10, x + w * 0.88, y + h * 0.12, x + w, y + h * 0.12);
  path.cubicTo(x + w, y + h * 0.55, x + w * 0.82, y + h * 0.82, x + w / 2, y + h);
  path.cubicTo(x + w * 0.18, y + h * 0.82, x, y + h * 0.55, x, y + h * 0.12);
  path.cubicTo(x + w * 0.12, y + h * 0.12, x + w * 0.28, y + h * 0.10, x + w / 2, y);
  path.closeSubpath();
  return path;
}

void drawSoftShadow(QPainter& p, const QPainterPath& shape, QPointF offset, int layers, int alpha) {
  for (int i = layers; i > 0; --i) {
    QPainterPathStroker stroker;
    stroker.setWidth(i * 3.0);
    stroker.setJoinStyle(Qt::RoundJoin);
    QPainterPath grown = stroker.createStroke(shape).united(shape);
    p.fillPath(grown.translated(offset), QColor(0, 0, 0, alpha / layers));
  }
}

// The landing background, 1000 x 1400 (two device pixels per logical pixel of the 500 x 700
// window): a brand-coloured hero with a secured monitor above a light area for the texts.
QImage landingBackground() {
  QImage image(1000, 1400, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);

  QLinearGradient base(0, 0, 0, 1400);
  base.setColorAt(0.0, QColor(0xFF, 0xFF, 0xFF));
  base.setColorAt(1.0, QColor(0xF8, 0xF1, 0xF7));
  p.fillRect(image.rect(), base);

  // Hero: a deep brand gradient whose lower edge is one soft wave, ending well above the title.
  QPainterPath hero;
  hero.moveTo(0, 0);
  hero.lineTo(1000, 0);
  hero.lineTo(1000, 600);
  hero.cubicTo(820, 700, 640, 560, 470, 640);
  hero.cubicTo(300, 720, 150, 690, 0, 620);
  hero.closeSubpath();
  QLinearGradient heroFill(0, 0, 1000, 700);
  heroFill.setColorAt(0.0, kBrandDeep);
  heroFill.setColorAt(0.55, kBrand);
  heroFill.setColorAt(1.0, QColor(0xB4, 0x3F, 0xA4));
  p.fillPath(hero, heroFill);

  // A second, lighter wave behind the first gives the edge depth.
  QPainterPath echo;
  echo.moveTo(0, 650);
  echo.cubicTo(160, 730, 310, 750, 480, 676);
  echo.cubicTo(650, 600, 830, 736, 1000, 640);
  echo.lineTo(1000, 600);
  echo.cubicTo(820, 700, 640, 560, 470, 640);
  echo.cubicTo(300, 720, 150, 690, 0, 620);
  echo.closeSubpath();
  p.fillPath(echo, withAlpha(kBrand, 60));

  // Quiet texture: concentric rings and a dot grid in white.
  p.save();
  p.setClipPath(hero);
  p.setPen(QPen(withAlpha(Qt::white, 22), 2));
  for (int r = 120; r <= 900; r += 70) p.drawEllipse(QPointF(860, 80), r, r);
  p.setPen(Qt::NoPen);
  p.setBrush(withAlpha(Qt::white, 40));
  for (int y = 40; y < 300; y += 28) {
    for (int x = 40; x < 260; x += 28) p.drawEllipse(QPointF(x, y), 2.2, 2.2);
  }
  p.restore();

  // The monitor.
  const QRectF screen(290, 190, 420, 270);
  QPainterPath monitor;
  monitor.addRoundedRect(screen.adjusted(-16, -16, 16, 16), 22, 22);
  drawSoftShadow(p, monitor, QPointF(0, 10), 6, 60);
  p.fillPath(monitor, QColor(0xFD, 0xFB, 0xFD));
  QPainterPath glass;
  glass.addRoundedRect(screen, 10, 10);
  QLinearGradient glassFill(screen.topLeft(), screen.bottomRight());
  glassFill.setColorAt(0, QColor(0xF3, 0xE6, 0xF2));
  glassFill.setColorAt(1, QColor(0xE6, 0xD2, 0xE5));
  p.fillPath(glass, glassFill);
  // Stand.
  QPainterPath stand;
  stand.moveTo(470, 476);
  stand.lineTo(530, 476);
  stand.lineTo(548, 532);
  stand.lineTo(452, 532);
  stand.closeSubpath();
  p.fillPath(stand, QColor(0xEE, 0xE3, 0xEE));
  QPainterPath foot;
  foot.addRoundedRect(QRectF(410, 528, 180, 16), 8, 8);
  p.fillPath(foot, QColor(0xFD, 0xFB, 0xFD));

  // On the screen: a one-time password in eight boxes, the last ones still hidden.
  const double boxW = 38, boxH = 48, gap = 9;
  const double rowX = screen.center().x() - (8 * boxW + 7 * gap) / 2;
  const double rowY = 384;
  for (int i = 0; i < 8; ++i) {
    QRectF cell(rowX + i * (boxW + gap), rowY, boxW, boxH);
    QPainterPath cellPath;
    cellPath.addRoundedRect(cell, 7, 7);
    p.fillPath(cellPath, Qt::white);
    p.setPen(QPen(withAlpha(kBrand, 70), 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(cellPath);
    p.setPen(Qt::NoPen);
    p.setBrush(i < 5 ? kBrand : withAlpha(kBrand, 70));
    p.drawEllipse(cell.center(), 6, 6);
  }

  // The shield in front of the screen, with a check mark.
  const QRectF shieldBox(436, 206, 128, 150);
  QPainterPath shield = shieldPath(shieldBox);
  drawSoftShadow(p, shield, QPointF(0, 6), 5, 50);
  QLinearGradient shieldFill(shieldBox.topLeft(), shieldBox.bottomLeft());
  shieldFill.setColorAt(0, QColor(0xB8, 0x45, 0xAE));
  shieldFill.setColorAt(1, kBrandDeep);
  p.fillPath(shield, shieldFill);
  p.fillPath(shieldPath(shieldBox.adjusted(14, 14, -14, -14)), withAlpha(Qt::white, 30));
  QPainterPath check;
  check.moveTo(472, 282);
  check.lineTo(494, 305);
  check.lineTo(532, 260);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Qt::white, 14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(check);

  // A few sparks around the emblem.
  auto spark = [&](QPointF c, double r, int alpha) {
    QPainterPath star;
    star.moveTo(c.x(), c.y() - r);
    star.quadTo(c.x(), c.y(), c.x() + r, c.y());
    star.quadTo(c.x(), c.y(), c.x(), c.y() + r);
    star.quadTo(c.x(), c.y(), c.x() - r, c.y());
    star.quadTo(c.x(), c.y(), c.x(), c.y() - r);
    p.fillPath(star, withAlpha(Qt::white, alpha));
  };
  spark(QPointF(240, 170), 18, 200);
  spark(QPointF(770, 150), 12, 170);
  spark(QPointF(760, 470), 16, 150);
  spark(QPointF(215, 420), 10, 130);

  // Lower area: two faint brand waves near the bottom edge.
  p.setBrush(Qt::NoBrush);
  for (int i = 0; i < 2; ++i) {
    QPainterPath line;
    const double y = 1290 + i * 30;
    line.moveTo(0, y);
    line.cubicTo(300, y - 70, 620, y + 60, 1000, y - 40);
    p.setPen(QPen(withAlpha(kBrand, 28 - i * 10), 3));
    p.drawPath(line);
  }
  p.end();
  return image;
}

// A soft lavender backdrop blob with a few dots, shared by the two illustrations.
void drawBackdrop(QPainter& p, QSizeF size) {
  QRadialGradient glow(QPointF(size.width() / 2, size.height() * 0.52), size.height() * 0.48);
  glow.setColorAt(0.0, kBrandLight);
  glow.setColorAt(0.85, withAlpha(kBrandLight, 200));
  glow.setColorAt(1.0, withAlpha(kBrandLight, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(glow);
  p.drawEllipse(QPointF(size.width() / 2, size.height() * 0.52), size.height() * 0.48,
                size.height() * 0.48);
  p.setBrush(withAlpha(kBrand, 50));
  p.drawEllipse(QPointF(size.width() * 0.16, size.height() * 0.22), 9, 9);
  p.drawEllipse(QPointF(size.width() * 0.86, size.height() * 0.30), 6, 6);
  p.drawEllipse(QPointF(size.width() * 0.80, size.height() * 0.84), 11, 11);
  p.setBrush(withAlpha(kBrand, 30));
  p.drawEllipse(QPointF(size.width() * 0.22, size.height() * 0.80), 14, 14);
}

// A desktop monitor whose screen is `screen`; returns the screen's path for further drawing.
QPainterPath drawMonitor(QPainter& p, const QRectF& screen) {
  QPainterPath body;
  body.addRoundedRect(screen.adjusted(-14, -14, 14, 14), 18, 18);
  drawSoftShadow(p, body, QPointF(0, 8), 5, 40);
  p.fillPath(body, Qt::white);
  p.setPen(QPen(kLine, 3));
  p.setBrush(Qt::NoBrush);
  p.drawPath(body);
  QPainterPath glass;
  glass.addRoundedRect(screen, 8, 8);
  p.fillPath(glass, QColor(0xFA, 0xF6, 0xFA));
  const double cx = screen.center().x();
  QPainterPath stand;
  stand.moveTo(cx - 28, screen.bottom() + 14);
  stand.lineTo(cx + 28, screen.bottom() + 14);
  stand.lineTo(cx + 40, screen.bottom() + 58);
  stand.lineTo(cx - 40, screen.bottom() + 58);
  stand.closeSubpath();
  p.fillPath(stand, QColor(0xEC, 0xE4, 0xEC));
  QPainterPath foot;
  foot.addRoundedRect(QRectF(cx - 90, screen.bottom() + 54, 180, 14), 7, 7);
  p.fillPath(foot, QColor(0xDD, 0xD2, 0xDE));
  return glass;
}

// The error screen's picture, 700 x 520, transparent: a monitor whose window shows a broken
// link, with a warning badge in the brand colour.
QImage errorPicture() {
  QImage image(700, 520, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  drawBackdrop(p, image.size());

  const QRectF screen(170, 110, 360, 230);
  drawMonitor(p, screen);

  // An application window on the screen with its title bar.
  QRectF window = screen.adjusted(34, 28, -34, -30);
  QPainterPath frame;
  frame.addRoundedRect(window, 8, 8);
  p.fillPath(frame, Qt::white);
  p.setPen(QPen(kLine, 2));
  p.drawPath(frame);
  QPainterPath bar;
  bar.addRoundedRect(QRectF(window.x(), window.y(), window.width(), 26), 8, 8);
  bar.addRect(QRectF(window.x(), window.y() + 14, window.width(), 12));
  p.fillPath(bar.simplified(), withAlpha(kBrand, 40));
  p.setPen(Qt::NoPen);
  for (int i = 0; i < 3; ++i) {
    p.setBrush(withAlpha(kBrand, 110 - i * 30));
    p.drawEllipse(QPointF(window.x() + 16 + i * 14, window.y() + 13), 4, 4);
  }

  // A broken chain link in the middle of the window.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(withAlpha(kInk, 150), 9, Qt::SolidLine, Qt::RoundCap));
  const QPointF c = window.center() + QPointF(0, 12);
  QPainterPath left;
  left.addRoundedRect(QRectF(c.x() - 92, c.y() - 20, 74, 40), 20, 20);
  QPainterPath right;
  right.addRoundedRect(QRectF(c.x() + 18, c.y() - 20, 74, 40), 20, 20);
  p.drawPath(left);
  p.drawPath(right);
  p.setPen(QPen(kBrand, 5, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(c.x() - 6, c.y() - 30), QPointF(c.x() - 14, c.y() - 44));
  p.drawLine(QPointF(c.x() + 6, c.y() + 30), QPointF(c.x() + 14, c.y() + 44));
  p.drawLine(QPointF(c.x() + 2, c.y() - 32), QPointF(c.x() + 4, c.y() - 48));
  p.drawLine(QPointF(c.x() - 2, c.y() + 32), QPointF(c.x() - 4, c.y() + 48));

  // The warning badge overlapping the monitor's corner.
  const QPointF badge(520, 330);
  QPainterPath disc;
  disc.addEllipse(badge, 62, 62);
  drawSoftShadow(p, disc, QPointF(0, 6), 5, 45);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(badge, 62, 62);
  QLinearGradient badgeFill(badge - QPointF(0, 52), badge + QPointF(0, 52));
  badgeFill.setColorAt(0, QColor(0xB8, 0x45, 0xAE));
  badgeFill.setColorAt(1, kBrandDeep);
  p.setBrush(badgeFill);
  p.drawEllipse(badge, 52, 52);
  p.setPen(QPen(Qt::white, 13, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(badge + QPointF(0, -26), badge + QPointF(0, 8));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(badge + QPointF(0, 28), 7.5, 7.5);
  p.end();
  return image;
}

// The update screen's picture, 700 x 520, transparent: a monitor receiving a new version, with a
// download badge and a progress bar.
QImage updatePicture() {
  QImage image(700, 520, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  drawBackdrop(p, image.size());

  const QRectF screen(170, 110, 360, 230);
  drawMonitor(p, screen);

  // A package box on the screen.
  const QPointF c = screen.center() + QPointF(0, -18);
  QPainterPath front;
  front.addRoundedRect(QRectF(c.x() - 58, c.y() - 30, 116, 86), 8, 8);
  QLinearGradient boxFill(c - QPointF(0, 30), c + QPointF(0, 56));
  boxFill.setColorAt(0, QColor(0xC2, 0x5B, 0xB8));
  boxFill.setColorAt(1, kBrand);
  p.fillPath(front, boxFill);
  QPainterPath lid;
  lid.addRoundedRect(QRectF(c.x() - 66, c.y() - 48, 132, 26), 7, 7);
  p.fillPath(lid, kBrandDeep);
  p.fillRect(QRectF(c.x() - 9, c.y() - 48, 18, 104), withAlpha(Qt::white, 90));

  // Progress bar under the box.
  QRectF track(screen.x() + 60, screen.bottom() - 42, screen.width() - 120, 12);
  QPainterPath trackPath;
  trackPath.addRoundedRect(track, 6, 6);
  p.fillPath(trackPath, withAlpha(kBrand, 40));
  QPainterPath done;
  done.addRoundedRect(QRectF(track.x(), track.y(), track.width() * 0.68, track.height()), 6, 6);
  p.fillPath(done, kBrand);

  // Download badge.
  const QPointF badge(520, 330);
  QPainterPath disc;
  disc.addEllipse(badge, 62, 62);
  drawSoftShadow(p, disc, QPointF(0, 6), 5, 45);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(badge, 62, 62);
  QLinearGradient badgeFill(badge - QPointF(0, 52), badge + QPointF(0, 52));
  badgeFill.setColorAt(0, QColor(0xB8, 0x45, 0xAE));
  badgeFill.setColorAt(1, kBrandDeep);
  p.setBrush(badgeFill);
  p.drawEllipse(badge, 52, 52);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Qt::white, 11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawLine(badge + QPointF(0, -28), badge + QPointF(0, 14));
  QPainterPath head;
  head.moveTo(badge + QPointF(-18, -2));
  head.lineTo(badge + QPointF(0, 16));
  head.lineTo(badge + QPointF(18, -2));
  p.drawPath(head);
  p.drawLine(badge + QPointF(-22, 30), badge + QPointF(22, 30));

  // Circular arrows around the monitor's top-left corner: the program renews itself.
  p.setPen(QPen(withAlpha(kBrand, 150), 7, Qt::SolidLine, Qt::RoundCap));
  const QRectF ring(96, 50, 120, 120);
  p.drawArc(ring, 30 * 16, 130 * 16);
  p.drawArc(ring, 210 * 16, 130 * 16);
  auto arrowHead = [&](double degrees) {
    const double a = degrees * M_PI / 180;
    const QPointF tip(ring.center().x() + 60 * std::cos(a), ring.center().y() - 60 * std::sin(a));
    const QPointF along(-std::sin(a), -std::cos(a));  // direction of travel (counter-clockwise)
    const QPointF across(std::cos(a), -std::sin(a));
    QPainterPath arrow;
    arrow.moveTo(tip + along * 14);
    arrow.lineTo(tip + across * 12);
    arrow.lineTo(tip - across * 12);
    arrow.closeSubpath();
    p.fillPath(arrow, withAlpha(kBrand, 150));
  };
  arrowHead(160);
  arrowHead(340);
  p.end();
  return image;
}

}  // namespace

// The window and program icon: the brand shield with a key hole on a transparent ground, 48 x 48.
QImage windowIcon() {
  QImage image(48, 48, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QPainterPath shield = shieldPath(QRectF(6, 3, 36, 42));
  QLinearGradient fill(QPointF(0, 3), QPointF(0, 45));
  fill.setColorAt(0, kBrand);
  fill.setColorAt(1, kBrandDeep);
  p.fillPath(shield, fill);
  p.setPen(QPen(withAlpha(Qt::white, 200), 1.5));
  p.drawPath(shieldPath(QRectF(9.5, 7, 29, 34)));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(24, 20), 5, 5);
  QPainterPath stem;
  stem.moveTo(21.5, 22);
  stem.lineTo(26.5, 22);
  stem.lineTo(28, 34);
  stem.lineTo(20, 34);
  stem.closeSubpath();
  p.drawPath(stem);
  p.end();
  return image;
}

// Writes `image` (48 x 48 ARGB) as an .ico file with one 32-bit image: the directory, then a
// bottom-up BGRA bitmap followed by its all-clear AND mask (alpha decides the shape).
bool saveIcon(const QImage& source, const QString& path) {
  const QImage image = source.convertToFormat(QImage::Format_ARGB32);
  const int size = image.width();
  const int maskStride = ((size + 31) / 32) * 4;
  QByteArray bytes;
  auto put16 = [&](int v) {
    bytes.append(char(v & 0xFF));
    bytes.append(char((v >> 8) & 0xFF));
  };
  auto put32 = [&](quint32 v) {
    put16(int(v & 0xFFFF));
    put16(int(v >> 16));
  };
  const quint32 bitmapBytes = 40 + quint32(size * size * 4 + maskStride * size);
  put16(0);
  put16(1);
  put16(1);  // reserved, type icon, one image
  bytes.append(char(size));
  bytes.append(char(size));  // width, height
  bytes.append(char(0));
  bytes.append(char(0));  // no palette, reserved
  put16(1);
  put16(32);  // planes, bits per pixel
  put32(bitmapBytes);
  put32(6 + 16);  // size and offset of the image
  put32(40);
  put32(quint32(size));
  put32(quint32(size * 2));  // BITMAPINFOHEADER: XOR + AND height
  put16(1);
  put16(32);
  put32(0);
  put32(quint32(size * size * 4));
  put32(0);
  put32(0);
  put32(0);
  put32(0);
  for (int y = size - 1; y >= 0; --y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < size; ++x) {
      bytes.append(char(qBlue(row[x])));
      bytes.append(char(qGreen(row[x])));
      bytes.append(char(qRed(row[x])));
      bytes.append(char(qAlpha(row[x])));
    }
  }
  bytes.append(QByteArray(maskStride * size, '\0'));
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: make-images OUTPUT_DIR [ICON_FILE]\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  bool ok = landingBackground().save(out + "/bg3.png") && errorPicture().save(out + "/error.png") &&
            updatePicture().save(out + "/appUpdatePic.png") &&
            (argc < 3 || saveIcon(windowIcon(), QString::fromLocal8Bit(argv[2])));
  if (!ok) {
    std::fprintf(stderr, "could not write the pictures to %s\n", argv[1]);
    return 1;
  }
  return 0;
}
