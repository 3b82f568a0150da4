// velmar-screen-grab: writes the screen of the X server in DISPLAY to the PNG file
// given as its one argument, trimmed to what differs from the empty screen's colour
// (Xvfb's root window is plain black), so that a lone window comes out alone. For
// scripts/screenshots.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

namespace {

// The smallest rectangle holding every pixel whose colour is not that of the top-left
// corner; the whole image when there is none.
QRect Content(const QImage& image) {
  const QRgb empty = image.pixel(0, 0);
  QRect content;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) != empty) content |= QRect(x, y, 1, 1);
    }
  }
  return content.isEmpty() ? image.rect() : content;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: velmar-screen-grab FILE.png\n");
    return 2;
  }
  QScreen* screen = QGuiApplication::primaryScreen();
  const QImage image = screen ? screen->grabWindow(0).toImage() : QImage();
  if (image.isNull() ||
      !image.copy(Content(image)).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "velmar-screen-grab: cannot grab the screen into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
