#include "app/run_progress.h"

#include <utility>

#include "app/window_texts.h"

namespace app {
namespace {

// The pictures stored, and the videos apart once there is one.
QString Stored(const char* pictures, const harvest::RunTally& tally) {
  QString text = QString::fromUtf8(pictures).arg(tally.pictures);
  if (tally.videos > 0) text += QString::fromUtf8(kProgressVideos).arg(tally.videos);
  return text;
}

}  // namespace

RunProgress::RunProgress(std::function<void(const QString&)> show)
    : show_(std::move(show)) {}

void RunProgress::ShowRunning() {
  show_(QString::fromUtf8(kProgressRunning)
            .arg(tally_.items)
            .arg(tally_.total)
            .arg(Stored(kProgressPictures, tally_)));
}

void RunProgress::OnRunStart(const harvest::RunStarted& event) {
  std::lock_guard lock(mutex_);
  tally_.Count(event);
  ShowRunning();
}

void RunProgress::OnPicture(const harvest::PictureDone& event) {
  if (!event.stored) return;
  std::lock_guard lock(mutex_);
  tally_.Count(event);
  ShowRunning();
}

void RunProgress::OnItemEnd(const harvest::ItemEnded& event) {
  std::lock_guard lock(mutex_);
  tally_.Count(event);
  ShowRunning();
}

void RunProgress::OnRunEnd(const harvest::RunEnded& event) {
  // The counts of this object, not the event's totals: both come from the same events,
  // and these are the ones the running text showed. A product the stop ended did not
  // fail: it is counted apart, with those never started.
  std::lock_guard lock(mutex_);
  if (event.interrupted) {
    show_(QString::fromUtf8(kProgressStopped)
              .arg(tally_.items)
              .arg(tally_.total)
              .arg(Stored(kProgressPicturesShort, tally_))
              .arg(tally_.not_done() - tally_.stopped)
              .arg(tally_.stopped + (tally_.total - tally_.items)));
    return;
  }
  show_(QString::fromUtf8(kProgressEnded)
            .arg(tally_.items)
            .arg(tally_.total)
            .arg(Stored(kProgressPicturesShort, tally_))
            .arg(tally_.not_done()));
}

}  // namespace app
