#include "app/pane_run_log.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QString>
#include <QTextCursor>
#include <QThread>

#include "text/code_page.h"

namespace app {
namespace {

void AppendToPane(QPlainTextEdit* pane, const QString& line) {
  // appendPlainText starts a new block, except in an empty pane, so lines never run
  // together and the first one has no blank line above it.
  pane->appendPlainText(line);
  pane->moveCursor(QTextCursor::End);
  pane->ensureCursorVisible();
}

}  // namespace

PaneRunLog::PaneRunLog(QPlainTextEdit* pane) : pane_(pane) {}

void PaneRunLog::AppendLog(std::string_view text) {
  // appendPlainText makes CR LF, a lone CR and a lone LF each a line break.
  QString line = QString::fromStdString(text::AnsiToUtf8(text));
  QCoreApplication* app = QCoreApplication::instance();
  // Once the application object is gone the process is ending and there is no pane.
  if (app == nullptr) return;
  if (QThread::currentThread() == app->thread()) {
    if (pane_) AppendToPane(pane_, line);
    return;
  }
  // The application object lives until the process ends, unlike the pane; the pane is
  // looked at only on the window thread, where it is deleted.
  QMetaObject::invokeMethod(
      app,
      [pane = pane_, line = std::move(line)] {
        if (pane) AppendToPane(pane, line);
      },
      Qt::BlockingQueuedConnection);
}

void PaneRunLog::ClearLog() {
  if (pane_) pane_->clear();
}

}  // namespace app
