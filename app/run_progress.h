// app/run_progress.h: a run's progress in words for the window's bottom panel, counted
// from the run's events: "3/40 · 57 张图片" while it goes (products ended of all,
// pictures stored, then " · 2 个视频" once a video is stored: a video is no picture) and
// "完成 40/40 · 712 张 · 3 失败" at its end (the last number counts the products that
// were not harvested whole: failed, invalid or partial).
#pragma once

#include <QString>
#include <cstddef>
#include <functional>
#include <mutex>

#include "harvest/run_events.h"
#include "harvest/run_tally.h"

namespace app {

class RunProgress : public harvest::RunObserver {
 public:
  // `show` gets each new text, in order, on the pool thread of the event and under this
  // object's lock, so it must only hand the text on (a queued call), never wait for
  // the window thread.
  explicit RunProgress(std::function<void(const QString&)> show);

  void OnRunStart(const harvest::RunStarted& event) override;
  void OnPicture(const harvest::PictureDone& event) override;
  void OnItemEnd(const harvest::ItemEnded& event) override;
  void OnRunEnd(const harvest::RunEnded& event) override;

 private:
  void ShowRunning();

  std::function<void(const QString&)> show_;
  std::mutex mutex_;
  harvest::RunTally tally_;
};

}  // namespace app
