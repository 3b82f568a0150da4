// base/run_log.h: the run log, the one place where a run reports its progress. The
// window shows it in its log pane; the command line writes it to stdout; tests keep it
// in memory.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace base {

class RunLog {
 public:
  virtual ~RunLog() = default;
  // Adds `text` as a new last line: UTF-8, or GBK in a log given to a run of the
  // legacy reading, whose log bytes are GBK as they always were (the front end makes
  // that log knowing so). Any thread; each text arrives whole, in the
  // order the calls arrive. A text holding CR LF shows as several lines.
  virtual void AppendLog(std::string_view text) = 0;
  // Empties the log. Called only by the thread that starts runs.
  virtual void ClearLog() = 0;
};

// Keeps every text in memory, for tests and for callers that look at the log afterwards.
class MemoryRunLog : public RunLog {
 public:
  void AppendLog(std::string_view text) override;
  void ClearLog() override;
  // A copy of the texts appended since the last ClearLog, one entry per AppendLog.
  std::vector<std::string> Lines() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace base
