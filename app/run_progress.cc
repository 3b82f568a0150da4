#include "app/run_progress.h"

#include <utility>

#include "app/window_texts.h"

namespace app {

RunProgress::RunProgress(std::function<void(const QString&)> show)
    : show_(std::move(show)) {}

void RunProgress::ShowRunning() {
  show_(QString::fromUtf8(kProgressRunning).arg(ended_).arg(total_).arg(pictures_));
}

void RunProgress::OnRunStart(const harvest::RunStarted& event) {
  std::lock_guard lock(mutex_);
  total_ = event.total;
  ShowRunning();
}

void RunProgress::OnPicture(const harvest::PictureDone& event) {
  if (!event.stored) return;
  std::lock_guard lock(mutex_);
  ++pictures_;
  ShowRunning();
}

void RunProgress::OnItemEnd(const harvest::ItemEnded& event) {
  std::lock_guard lock(mutex_);
  ++ended_;
  if (event.outcome != harvest::ItemOutcome::kHarvested &&
      event.outcome != harvest::ItemOutcome::kSkipped)
    ++not_harvested_;
  ShowRunning();
}

void RunProgress::OnRunEnd(const harvest::RunEnded&) {
  // The counts of this object, not the event's totals: both come from the same events,
  // and these are the ones the running text showed.
  std::lock_guard lock(mutex_);
  show_(QString::fromUtf8(kProgressEnded)
            .arg(ended_)
            .arg(total_)
            .arg(pictures_)
            .arg(not_harvested_));
}

}  // namespace app
