/*
 * Two environment variables let an outside check drive the window through timers: one saves a
 * picture of it, the other starts a run and polls the progress label until the log pane can be
 * written out. Both paths finish in End, so with both set the first to get there ends the process.
 */
#include "app/check_hooks.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "app/main_window.h"
#include "app/window_texts.h"

namespace app {
namespace {

// _Exit runs no destructors, so a caller must flush its own files first.
[[noreturn]] void End(bool ok) {
  std::fflush(stdout);
  std::_Exit(ok ? 0 : 1);
}

// The panel's text once a run has ended begins as kProgressEnded does, up to its
// first number.
bool RunHasEnded(const MainWindow& window) {
  const auto* progress = window.findChild<QLabel*>("lblprogress");
  const QString ended = QString::fromUtf8(kProgressEnded);
  // Without a '%', indexOf gives -1 and left(-1) keeps the whole text.
  return progress != nullptr &&
         progress->text().startsWith(ended.left(ended.indexOf(u'%')));
}

}  // namespace

Desktop CheckedDesktop(Desktop desktop) {
  if (!qEnvironmentVariableIsEmpty("VELMAR_RUN_LOG"))
    desktop.open = [](const QUrl&, const Desktop::Opened&) {};
  return desktop;
}

void StartCheckHooks(MainWindow& window) {
  if (const QString grab = qEnvironmentVariable("VELMAR_GRAB"); !grab.isEmpty()) {
    // Time for the first layout and paint.
    QTimer::singleShot(500, &window, [&window, grab] { End(window.grab().save(grab, "PNG")); });
  }
  if (const QString log = qEnvironmentVariable("VELMAR_RUN_LOG"); !log.isEmpty()) {
    // Zero delay still waits for the event loop, so StartCheckHooks returns first.
    QTimer::singleShot(0, &window, [&window, log] {
      auto* new_list = window.findChild<QAction*>("New1");
      auto* all = window.findChild<QAbstractButton*>("rg1_item2");
      auto* run = window.findChild<QAbstractButton*>("btn1");
      if (new_list == nullptr || all == nullptr || run == nullptr) End(false);
      new_list->trigger();
      all->click();
      run->click();
      auto* poll = new QTimer(&window);
      QObject::connect(poll, &QTimer::timeout, &window, [&window, log] {
        if (!RunHasEnded(window)) return;
        const auto* pane = window.findChild<QPlainTextEdit*>("mmo1");
        QFile file(log);
        // The first step to fail makes the exit code 1.
        End(pane != nullptr && file.open(QIODevice::WriteOnly) &&
            file.write(pane->toPlainText().toUtf8() + '\n') >= 0 && file.flush());
      });
      poll->start(100);
    });
  }
}

}  // namespace app
