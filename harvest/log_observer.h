// harvest/log_observer.h: the run log as an observer of the run's events. It writes the
// lines the user has always seen: the start line when both pages of a product have
// been read, one "is OK!" line per stored picture, the end line, and the skip line for
// a product that failed.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>

#include "base/run_log.h"
#include "harvest/run_events.h"

namespace harvest {

class LogObserver : public RunObserver {
 public:
  explicit LogObserver(std::shared_ptr<base::RunLog> log);

  void OnRunStart(const RunStarted& event) override;
  void OnItemRead(const ItemRead& event) override;
  void OnPicture(const PictureDone& event) override;
  void OnItemEnd(const ItemEnded& event) override;

 private:
  std::shared_ptr<base::RunLog> log_;
  std::atomic<std::size_t> item_total_{0};
};

}  // namespace harvest
