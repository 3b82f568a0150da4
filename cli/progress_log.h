// cli/progress_log.h: a run log that passes every text on and keeps count of the run's
// progress, for the progress line that velmar-harvest draws on a terminal.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <ostream>
#include <string_view>

#include "base/run_log.h"

namespace cli {

class ProgressLog : public base::RunLog {
 public:
  // `progress`, when not null, gets one progress line that is redrawn after each text
  // (meant for a terminal); texts go to `inner`. Both must outlive this object.
  ProgressLog(base::RunLog& inner, std::ostream* progress);

  void AppendLog(std::string_view text) override;
  void ClearLog() override;

  // Products that ended (harvested or skipped) and pictures stored so far.
  std::size_t ProductsDone() const;
  std::size_t PicturesStored() const;
  // Ends the progress line so the next output starts on a line of its own.
  void Finish();

  // The run's item total; redraws the line, which texts may have drawn before it.
  void SetTotal(std::size_t total);

 private:
  void DrawLocked();

  base::RunLog& inner_;
  std::ostream* progress_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  mutable std::mutex mutex_;
  std::size_t total_ = 0;
  std::size_t products_done_ = 0;
  std::size_t pictures_stored_ = 0;
};

}  // namespace cli
