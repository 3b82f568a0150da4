// app/pane_run_log.h: the run log shown in the window's log pane.
#pragma once

#include <QPointer>
#include <string_view>

#include "base/run_log.h"

class QPlainTextEdit;

namespace app {

class PaneRunLog : public base::RunLog {
 public:
  // `pane` belongs to the window thread, the thread of the application object. The
  // log may outlive the pane: texts that arrive after it has gone are dropped.
  explicit PaneRunLog(QPlainTextEdit* pane);

  // `text` is GBK; it becomes a new last line of the pane (CR LF inside it makes
  // several lines) and the caret goes to the end. On the window thread the pane is
  // changed directly. From any other thread the text is handed to the window thread
  // and the call returns once the line is in the pane; the window thread never waits
  // for the caller, so this cannot lock up. Needs the application object to be alive
  // and its event loop running (or to run later).
  void AppendLog(std::string_view text) override;
  // Empties the pane. Window thread only.
  void ClearLog() override;

 private:
  QPointer<QPlainTextEdit> pane_;
};

}  // namespace app
