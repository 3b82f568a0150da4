// velmar: the window. Starts the pool, hands the screen's DPI to the caption stamping,
// shows the window and runs its event loop until the window ends the process.
#include <QApplication>
#include <QScreen>
#include <cstdio>
#include <cstring>

#include "app/check_hooks.h"
#include "app/desktop.h"
#include "app/main_window.h"
#include "app/qt_translations.h"
#include "app/window_settings.h"
#include "base/app_dir.h"
#include "base/version.h"
#include "browser/browser_page_source.h"
#include "harvest/worker_pool.h"
#include "imaging/stamp_caption.h"

int main(int argc, char** argv) {
  // Answered before Qt starts, so that they work without a display.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::puts(base::VersionLine("velmar").c_str());
    std::puts(browser::BrowserFoundLine().c_str());
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::puts(
        "usage: velmar [Qt options]\n"
        "Opens the Velmar window: File > New makes the job list of product-page\n"
        "addresses, Run harvests their pictures into the save folder shown at the\n"
        "bottom. velmar-harvest does the same from a terminal.\n"
        "  --version       print the version, and which browser was found, and exit\n"
        "  --help          print this help and exit");
    return 0;
  }
  QApplication application(argc, argv);
  QApplication::setApplicationName("velmar");
  // Matches the installed desktop entry, whose icon the desktop then shows.
  QGuiApplication::setDesktopFileName("velmar");
  (void)app::LoadQtTranslations(application);
  const QString settings_file = app::DefaultSettingsFile();
  app::KeepQtSettingsBeside(settings_file);
  harvest::WorkerPool::Instance();
  if (const QScreen* screen = QApplication::primaryScreen()) {
    // The DPI a desktop would report for the whole screen, device pixels included.
    imaging::SetCaptionDpi(
        qRound(screen->logicalDotsPerInchY() * screen->devicePixelRatio()));
  }
  app::MainWindow window(app::CheckedDesktop(app::SystemDesktop()), base::AppDir(),
                         settings_file);
  window.show();
  app::StartCheckHooks(window);
  return QApplication::exec();
}
