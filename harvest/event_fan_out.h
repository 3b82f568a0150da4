// harvest/event_fan_out.h: the run's one observer, which passes every event to each
// of the run's observers in turn, and keeps the run's tally for its end event: the
// RunEnded it passes on carries the counts of the events that came before it.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "harvest/run_events.h"
#include "harvest/run_tally.h"

namespace harvest {

// Items report from several threads at once; each observer serialises what it
// shares, so only the tally is guarded here.
class EventFanOut : public RunObserver {
 public:
  explicit EventFanOut(std::vector<std::shared_ptr<RunObserver>> observers);

  void OnRunStart(const RunStarted& event) override;
  void OnItemStart(const ItemStarted& event) override;
  void OnPageWait(const PageWait& event) override;
  void OnBrowserUnavailable(const BrowserUnavailable& event) override;
  void OnBrowserWindowWait(const BrowserWindowWait& event) override;
  void OnRetry(const RequestRetried& event) override;
  void OnRequest(const RequestMade& event) override;
  void OnItemRead(const ItemRead& event) override;
  void OnPicture(const PictureDone& event) override;
  void OnItemEnd(const ItemEnded& event) override;
  void OnRunEnd(const RunEnded& event) override;

 private:
  std::vector<std::shared_ptr<RunObserver>> observers_;
  std::mutex mutex_;
  RunTally tally_;
};

}  // namespace harvest
