// velmar: the window. Starts the pool, hands the screen's DPI to the caption stamping,
// shows the window and runs its event loop until the window ends the process.
#include <QApplication>
#include <QScreen>
#include <cstdio>
#include <cstring>

#include "app/desktop.h"
#include "app/main_window.h"
#include "base/version.h"
#include "harvest/worker_pool.h"
#include "imaging/stamp_caption.h"

int main(int argc, char** argv) {
  // Answered before Qt starts, so that it works without a display.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::puts(base::VersionLine("velmar").c_str());
    return 0;
  }
  QApplication application(argc, argv);
  harvest::WorkerPool::Instance();
  if (const QScreen* screen = QApplication::primaryScreen()) {
    // The DPI a desktop would report for the whole screen, device pixels included.
    imaging::SetCaptionDpi(
        qRound(screen->logicalDotsPerInchY() * screen->devicePixelRatio()));
  }
  app::MainWindow window(app::SystemDesktop());
  window.show();
  return QApplication::exec();
}
