// cli/progress_log.h: the run log on its way to stdout, and a progress line drawn from
// the run's events. Both pass through this one writer, which wipes the progress line
// before a log text and draws it again behind it, so the two never garble each other
// on a terminal that shows both.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <ostream>
#include <string_view>

#include "base/run_log.h"
#include "harvest/run_events.h"

namespace cli {

class ProgressLog : public base::RunLog, public harvest::RunObserver {
 public:
  // `progress`, when not null, gets one progress line that is redrawn after each text
  // and event (meant for a terminal that also shows `inner`'s output); texts go to
  // `inner`. Both must outlive this object.
  ProgressLog(base::RunLog& inner, std::ostream* progress);

  void AppendLog(std::string_view text) override;
  void ClearLog() override;

  void OnRunStart(const harvest::RunStarted& event) override;
  void OnPicture(const harvest::PictureDone& event) override;
  void OnItemEnd(const harvest::ItemEnded& event) override;
  void OnPageWait(const harvest::PageWait& event) override;
  void OnBrowserWindowWait(const harvest::BrowserWindowWait& event) override;
  void OnRetry(const harvest::RequestRetried& event) override;

  // Products that ended (whatever their outcome) and pictures stored so far.
  std::size_t ProductsDone() const;
  std::size_t PicturesStored() const;
  // Ends the progress line so the next output starts on a line of its own.
  void Finish();

 private:
  void WipeLocked();
  void DrawLocked();
  void RedrawLocked();  // the line wiped and drawn anew

  base::RunLog& inner_;
  std::ostream* progress_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  mutable std::mutex mutex_;
  std::size_t total_ = 0;
  std::size_t products_done_ = 0;
  std::size_t pictures_stored_ = 0;
  harvest::PageWait waiting_;  // pages held back by the spacing, when any
  std::size_t in_window_ = 0;  // pages waiting in the visible browser window
  std::size_t retries_ = 0;    // requests made again so far
  harvest::RequestRetried last_retry_;
};

}  // namespace cli
