/*
 * Turns run events into counters and draws one terminal line from them, while log texts go on to
 * the inner log. Event handlers change their state under the mutex and call RedrawLocked, which
 * wipes the line and draws it from the whole state. AppendLog splits that pair around the inner
 * write, so the text lands on an emptied line. The helpers ending in Locked need the mutex held by
 * the caller and must not take it again, as it is not recursive.
 */
#include "cli/progress_log.h"

#include <string>

namespace cli {

ProgressLog::ProgressLog(base::RunLog& inner, std::ostream* progress)
    : inner_(inner), progress_(progress) {}

void ProgressLog::AppendLog(std::string_view text) {
  std::lock_guard lock(mutex_);
  WipeLocked();
  inner_.AppendLog(text);
  DrawLocked();
}

void ProgressLog::ClearLog() { inner_.ClearLog(); }

void ProgressLog::OnRunStart(const harvest::RunStarted& event) {
  std::lock_guard lock(mutex_);
  total_ = event.total;
  RedrawLocked();
}

void ProgressLog::OnPicture(const harvest::PictureDone& event) {
  if (!event.stored) return;
  std::lock_guard lock(mutex_);
  ++pictures_stored_;
  RedrawLocked();
}

void ProgressLog::OnItemEnd(const harvest::ItemEnded&) {
  std::lock_guard lock(mutex_);
  ++products_done_;
  RedrawLocked();
}

void ProgressLog::OnPageWait(const harvest::PageWait& event) {
  std::lock_guard lock(mutex_);
  // Replaces the previous event whole, so one with held_back 0 removes the waiting text from the
  // line.
  waiting_ = event;
  RedrawLocked();
}

void ProgressLog::OnBrowserWindowWait(const harvest::BrowserWindowWait& event) {
  std::lock_guard lock(mutex_);
  if (event.done) {
    // The count is unsigned: a done event without a matching wait would otherwise wrap it to a
    // huge number.
    if (in_window_ > 0) --in_window_;
  } else {
    ++in_window_;
  }
  RedrawLocked();
}

void ProgressLog::OnRetry(const harvest::RequestRetried& event) {
  std::lock_guard lock(mutex_);
  ++retries_;
  last_retry_ = event;
  RedrawLocked();
}

std::size_t ProgressLog::ProductsDone() const {
  std::lock_guard lock(mutex_);
  return products_done_;
}

std::size_t ProgressLog::PicturesStored() const {
  std::lock_guard lock(mutex_);
  return pictures_stored_;
}

void ProgressLog::Finish() {
  std::lock_guard lock(mutex_);
  if (progress_ != nullptr) *progress_ << "\n" << std::flush;
}

void ProgressLog::WipeLocked() {
  // "\r" returns to the first column and ESC[K erases to the end of the line, so a shorter line
  // leaves no tail of a longer one.
  if (progress_ != nullptr) *progress_ << "\r\033[K" << std::flush;
}

void ProgressLog::RedrawLocked() {
  WipeLocked();
  DrawLocked();
}

void ProgressLog::DrawLocked() {
  if (progress_ == nullptr) return;
  // Minutes run on past the hour: 65 s shows as 1:05 and 3700 s as 61:40.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::steady_clock::now() - start_)
                           .count();
  *progress_ << "products " << products_done_ << "/" << total_ << ", pictures "
             << pictures_stored_ << ", " << seconds / 60 << ":"
             << (seconds % 60 < 10 ? "0" : "") << seconds % 60;
  if (waiting_.held_back > 0) {
    *progress_ << ", waiting " << waiting_.wait_ms / 1000.0 << " s between pages of "
               << waiting_.host << " (" << waiting_.held_back << " held back)";
  }
  if (retries_ > 0) {
    *progress_ << ", " << retries_ << " retried (last: " << last_retry_.what
               << " of line " << last_retry_.line << ", attempt " << last_retry_.attempt
               << " after " << last_retry_.delay_ms / 1000.0 << " s)";
  }
  if (in_window_ > 0) {
    *progress_ << ", " << in_window_
               << " waiting for the robot check to be passed in the browser window";
  }
  *progress_ << std::flush;
}

}  // namespace cli
