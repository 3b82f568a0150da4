// velmar-screen-grab: writes the whole screen of the X server in DISPLAY to the PNG
// file given as its one argument. For scripts/screenshots.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: velmar-screen-grab FILE.png\n");
    return 2;
  }
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen || !screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "velmar-screen-grab: cannot grab the screen into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
