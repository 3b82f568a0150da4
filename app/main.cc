// velmar: the window. Starts the pool, hands the screen's DPI to the caption stamping,
// shows the window and runs its event loop until the window ends the process.
#include <QApplication>
#include <QScreen>

#include "app/desktop.h"
#include "app/main_window.h"
#include "harvest/worker_pool.h"
#include "imaging/stamp_caption.h"

int main(int argc, char** argv) {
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
