// velmar-draw-pictures: draws the window's pictures with QPainter and writes them into
// the folder given as its one argument: banner.jpg (548 x 100, baseline JPEG), the Run
// button's run_arrow.png (45 x 45, RGBA), the window's icon velmar.png (64 x 64) and the
// desktop's icons icons/velmar-<size>.png at each size the desktop entry installs. Their
// output is committed beside this file; run it again after changing a drawing:
//   cmake --build <build> --target velmar-draw-pictures
//   QT_QPA_PLATFORM=offscreen <build>/app/velmar-draw-pictures app/pictures
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <cmath>
#include <cstdio>

namespace {

// A download symbol: an arrow pointing down onto a bar, in `box`.
void DrawDownloadArrow(QPainter& painter, const QRectF& box, const QColor& light,
                       const QColor& dark) {
  const qreal w = box.width();
  const qreal h = box.height();
  const qreal x = box.left();
  const qreal y = box.top();
  QPainterPath arrow;
  arrow.moveTo(x + 0.36 * w, y + 0.04 * h);
  arrow.lineTo(x + 0.64 * w, y + 0.04 * h);
  arrow.lineTo(x + 0.64 * w, y + 0.40 * h);
  arrow.lineTo(x + 0.86 * w, y + 0.40 * h);
  arrow.lineTo(x + 0.50 * w, y + 0.76 * h);
  arrow.lineTo(x + 0.14 * w, y + 0.40 * h);
  arrow.lineTo(x + 0.36 * w, y + 0.40 * h);
  arrow.closeSubpath();
  QPainterPath bar;
  bar.addRoundedRect(QRectF(x + 0.08 * w, y + 0.83 * h, 0.84 * w, 0.13 * h), 0.04 * w,
                     0.04 * w);
  QLinearGradient fill(box.topLeft(), box.bottomLeft());
  fill.setColorAt(0, light);
  fill.setColorAt(1, dark);
  painter.setPen(QPen(dark.darker(130), qMax<qreal>(1.0, w / 30), Qt::SolidLine,
                      Qt::SquareCap, Qt::RoundJoin));
  painter.setBrush(fill);
  painter.drawPath(arrow);
  painter.drawPath(bar);
}

QImage Banner() {
  QImage image(548, 100, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  QLinearGradient sky(0, 0, 548, 100);
  sky.setColorAt(0, QColor(0xc6, 0x28, 0x28));
  sky.setColorAt(1, QColor(0xef, 0x6c, 0x00));
  painter.fillRect(image.rect(), sky);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 255, 255, 28));
  painter.drawEllipse(QPointF(470, -30), 120, 120);
  painter.drawEllipse(QPointF(60, 130), 90, 90);

  DrawDownloadArrow(painter, QRectF(18, 20, 58, 58), QColor(0xff, 0xff, 0xff),
                    QColor(0xff, 0xe0, 0xb2));

  QFont brand("DejaVu Sans");
  brand.setPixelSize(40);
  brand.setBold(true);
  painter.setFont(brand);
  painter.setPen(Qt::white);
  painter.drawText(QRectF(90, 12, 260, 50), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("Velmar"));
  QFont line("Noto Sans CJK SC");
  line.setPixelSize(16);
  painter.setFont(line);
  painter.drawText(QRectF(92, 60, 300, 26), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromUtf8("速卖通宝贝图片 一键采集"));

  const QRectF button(392, 32, 136, 38);
  painter.setPen(QPen(QColor(0x8d, 0x1c, 0x1c), 1.5));
  painter.setBrush(QColor(0xff, 0xf3, 0xe0));
  painter.drawRoundedRect(button, 19, 19);
  QFont call("Noto Sans CJK SC");
  call.setPixelSize(17);
  call.setBold(true);
  painter.setFont(call);
  painter.setPen(QColor(0xb7, 0x1c, 0x1c));
  painter.drawText(button, Qt::AlignCenter, QString::fromUtf8("访问官网 »"));
  return image;
}

QImage RunArrow() {
  QImage image(45, 45, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  DrawDownloadArrow(painter, QRectF(3, 3, 39, 39), QColor(0x66, 0xdd, 0x55),
                    QColor(0x1b, 0x8a, 0x2a));
  return image;
}

QImage Icon() {
  QImage image(64, 64, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient fill(0, 0, 0, 64);
  fill.setColorAt(0, QColor(0xe5, 0x39, 0x35));
  fill.setColorAt(1, QColor(0xb7, 0x1c, 0x1c));
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
  DrawDownloadArrow(painter, QRectF(12, 10, 40, 44), QColor(0xff, 0xff, 0xff),
                    QColor(0xff, 0xe0, 0xb2));
  return image;
}

// The same picture as Icon(), drawn for `size` pixels rather than scaled: below 64 px
// every straight edge lies on a pixel boundary and the head's sides run at exactly 45
// degrees, so that a 16 px icon shows a crisp arrow instead of a blur, and the outline,
// which would only smear at that size, is left out.
QImage DesktopIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal unit = size / 64.0;
  const bool snap = size < 64;
  auto at = [&](qreal units) { return snap ? std::round(units * unit) : units * unit; };
  QLinearGradient fill(0, 0, 0, size);
  fill.setColorAt(0, QColor(0xe5, 0x39, 0x35));
  fill.setColorAt(1, QColor(0xb7, 0x1c, 0x1c));
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  const qreal margin = std::max<qreal>(at(2), snap ? 0 : 2 * unit);
  painter.drawRoundedRect(QRectF(margin, margin, size - 2 * margin, size - 2 * margin),
                          12 * unit, 12 * unit);

  const qreal centre = size / 2.0;
  const qreal shaft = std::max<qreal>(at(5.6), 1);          // half the shaft's width
  const qreal head = std::max<qreal>(at(14.4), shaft + 2);  // half the head's width
  const qreal top = at(11.8);
  const qreal tip = at(43.4);
  const qreal base = tip - head;  // 45 degrees
  QPainterPath arrow;
  arrow.moveTo(centre - shaft, top);
  arrow.lineTo(centre + shaft, top);
  arrow.lineTo(centre + shaft, base);
  arrow.lineTo(centre + head, base);
  arrow.lineTo(centre, tip);
  arrow.lineTo(centre - head, base);
  arrow.lineTo(centre - shaft, base);
  arrow.closeSubpath();
  const qreal bar_top = std::max(at(46.5), tip + 1);
  const qreal bar_height = std::max<qreal>(at(5.7), 1);
  const qreal bar_left = at(15.2);
  QPainterPath bar;
  bar.addRoundedRect(QRectF(bar_left, bar_top, size - 2 * bar_left, bar_height),
                     1.6 * unit, 1.6 * unit);
  QLinearGradient light(0, top, 0, bar_top + bar_height);
  light.setColorAt(0, QColor(0xff, 0xff, 0xff));
  light.setColorAt(1, QColor(0xff, 0xe0, 0xb2));
  if (size > 32) {
    painter.setPen(QPen(QColor(0xff, 0xe0, 0xb2).darker(130), 40 * unit / 30,
                        Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin));
  }
  painter.setBrush(light);
  painter.drawPath(arrow);
  painter.drawPath(bar);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: velmar-draw-pictures FOLDER\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]) + "/";
  bool written = Banner().save(folder + "banner.jpg", "JPEG", 90) &&
                 RunArrow().save(folder + "run_arrow.png", "PNG") &&
                 Icon().save(folder + "velmar.png", "PNG");
  for (const int size : {16, 32, 48, 64, 128, 256}) {
    written = written && DesktopIcon(size).save(
                             folder + QString("icons/velmar-%1.png").arg(size), "PNG");
  }
  if (!written)
    std::fprintf(stderr, "velmar-draw-pictures: cannot write into %s\n", argv[1]);
  return written ? 0 : 1;
}
