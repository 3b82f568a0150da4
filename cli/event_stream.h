// cli/event_stream.h: the run's events as JSON Lines, one object per line, UTF-8,
// flushed per line, for scripts that follow a run:
//   {"event":"run-start","total":6}
//   {"event":"item-start","line":3,"address":"...","id":"..."}
//   {"event":"picture","line":3,"kind":"main","number":2,"address":"...","file":"...",
//    "stored":true}                      ("error" when not stored)
//   {"event":"item-end","line":3,"id":"...","outcome":"harvested","format":"legacy",
//    "sku":4,"main":6,"desc":8,"failed":0} ("error" unless harvested; "unavailable"
//                                           when the format lacks a kind)
//   {"event":"run-end","items":6,"harvested":5,"pictures":36,"failed_pictures":1}
#pragma once

#include <mutex>
#include <ostream>

#include "harvest/run_events.h"

namespace cli {

class EventStream : public harvest::RunObserver {
 public:
  // `out` must outlive this object; events from several threads come out whole.
  explicit EventStream(std::ostream& out);

  void OnRunStart(const harvest::RunStarted& event) override;
  void OnItemStart(const harvest::ItemStarted& event) override;
  void OnPicture(const harvest::PictureDone& event) override;
  void OnItemEnd(const harvest::ItemEnded& event) override;
  void OnRetry(const harvest::RequestRetried& event) override;
  void OnRunEnd(const harvest::RunEnded& event) override;

 private:
  template <class Json>
  void Write(const Json& object);

  std::mutex mutex_;
  std::ostream& out_;
};

}  // namespace cli
