#include "app/pane_run_log.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QString>
#include <QTextCursor>
#include <QThread>
#include <string>
#include <utility>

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

PaneRunLog::PaneRunLog(QPlainTextEdit* pane, Handover handover, Encoding encoding)
    : pane_(pane), handover_(handover), encoding_(encoding) {}

void PaneRunLog::Flush(const std::shared_ptr<Queue>& queue, QPlainTextEdit* pane) {
  QStringList lines;
  {
    std::lock_guard lock(queue->mutex);
    lines.swap(queue->lines);
    queue->flush_posted = false;
  }
  // One block of lines is one layout of the pane instead of one per line.
  if (pane != nullptr && !lines.isEmpty()) AppendToPane(pane, lines.join(u'\n'));
}

void PaneRunLog::AppendLog(std::string_view text) {
  // appendPlainText makes CR LF, a lone CR and a lone LF each a line break.
  const std::string utf8 =
      encoding_ == Encoding::kGbk ? text::AnsiToUtf8(text) : std::string(text);
  QString line = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  QCoreApplication* app = QCoreApplication::instance();
  // Once the application object is gone the process is ending and there is no pane.
  if (app == nullptr) return;
  if (QThread::currentThread() == app->thread()) {
    Flush(queue_, pane_);
    if (pane_) AppendToPane(pane_, line);
    return;
  }
  // The application object lives until the process ends, unlike the pane; the pane is
  // looked at only on the window thread, where it is deleted.
  if (handover_ == Handover::kWaits) {
    QMetaObject::invokeMethod(
        app,
        [pane = pane_, line = std::move(line)] {
          if (pane) AppendToPane(pane, line);
        },
        Qt::BlockingQueuedConnection);
    return;
  }
  {
    std::lock_guard lock(queue_->mutex);
    queue_->lines.push_back(std::move(line));
    if (queue_->flush_posted) return;
    queue_->flush_posted = true;
  }
  QMetaObject::invokeMethod(
      app, [queue = queue_, pane = pane_] { Flush(queue, pane); }, Qt::QueuedConnection);
}

void PaneRunLog::ClearLog() {
  {
    std::lock_guard lock(queue_->mutex);
    queue_->lines.clear();
  }
  if (pane_) pane_->clear();
}

}  // namespace app
