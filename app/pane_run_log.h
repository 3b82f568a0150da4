// app/pane_run_log.h: the run log shown in the window's log pane.
#pragma once

#include <QPointer>
#include <QStringList>
#include <memory>
#include <mutex>
#include <string_view>

#include "base/run_log.h"

class QPlainTextEdit;

namespace app {

class PaneRunLog : public base::RunLog {
 public:
  // How a line from another thread reaches the pane.
  enum class Handover {
    // The worker waits until its line is in the pane (the legacy reading's way).
    kWaits,
    // The line is queued and the worker goes on at once; the window thread appends
    // what has gathered in one go, so a fast run costs it one update per turn of its
    // event loop, not one per line.
    kQueued,
  };

  // What the texts are: UTF-8, or GBK in the log of the legacy reading's runs
  // (harvest/log_observer.h).
  enum class Encoding { kUtf8, kGbk };

  // `pane` belongs to the window thread, the thread of the application object. The
  // log may outlive the pane: texts that arrive after it has gone are dropped.
  explicit PaneRunLog(QPlainTextEdit* pane, Handover handover = Handover::kWaits,
                      Encoding encoding = Encoding::kUtf8);

  // `text`, in the log's encoding, becomes a new last line of the pane (CR LF inside it
  // makes several lines) and the caret goes to the end. On the window thread the pane is
  // changed directly, after the lines still queued. From any other thread the text is
  // handed to the window thread as `handover` says; the window thread never waits for
  // the caller, so this cannot lock up. Lines of one caller keep their order, and
  // every line arrives whole and once. Needs the application object to be alive and
  // its event loop running (or to run later).
  void AppendLog(std::string_view text) override;
  // Empties the pane, the lines still queued included. Window thread only.
  void ClearLog() override;

 private:
  // Lines handed over and not yet in the pane; shared with the queued call that
  // appends them, which may run after this log has gone.
  struct Queue {
    std::mutex mutex;
    QStringList lines;
    bool flush_posted = false;
  };
  static void Flush(const std::shared_ptr<Queue>& queue, QPlainTextEdit* pane);

  QPointer<QPlainTextEdit> pane_;
  const Handover handover_;
  const Encoding encoding_;
  std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
};

}  // namespace app
