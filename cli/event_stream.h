// cli/event_stream.h: the run's events as JSON Lines, one object per line, UTF-8,
// written as they come, for scripts that follow a run:
//   {"event":"run-start","total":6}
//   {"event":"item-start","line":3,"address":"...","id":"..."}
//   {"event":"picture","line":3,"kind":"main","number":2,"address":"...","file":"...",
//    "stored":true}                      ("error" when not stored)
//   {"event":"item-end","line":3,"id":"...","outcome":"harvested","format":"legacy",
//    "sku":4,"main":6,"desc":8,"failed":0} ("error" unless harvested; "unavailable"
//                                           when the format lacks a kind)
//   {"event":"run-end","items":6,"harvested":5,"pictures":36,"failed_pictures":1}
//                                         (a dry run's adds "dry_run":true and its
//                                          "would_fetch", "would_keep", "would_copy")
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/result.h"
#include "cli/event_file.h"
#include "harvest/run_events.h"

namespace cli {

// What may wait for a slow reader before the stream gives up on it: some ten thousand
// events, a large run's worth.
inline constexpr std::size_t kEventBufferBytes = 4u << 20;

// How long Finish waits for a reader that takes nothing.
inline constexpr std::chrono::milliseconds kEventPatience{10'000};

// The events go to the file from a thread of this object; the harvest's threads only
// queue their lines, so a reader that is slow, stops reading or a disk that fills up
// never holds up the run. When more than `buffer_bytes` wait, or a write fails, the
// stream fails: later events are dropped, and Finish says why.
class EventStream : public harvest::RunObserver {
 public:
  explicit EventStream(std::unique_ptr<EventFile> out,
                       std::size_t buffer_bytes = kEventBufferBytes);
  // Abandons what is not written yet; Finish first to keep it.
  ~EventStream() override;
  EventStream(const EventStream&) = delete;
  EventStream& operator=(const EventStream&) = delete;

  // Events from several threads come out whole, each as one line.
  void OnRunStart(const harvest::RunStarted& event) override;
  void OnItemStart(const harvest::ItemStarted& event) override;
  void OnPicture(const harvest::PictureDone& event) override;
  void OnItemEnd(const harvest::ItemEnded& event) override;
  void OnRetry(const harvest::RequestRetried& event) override;
  void OnRunEnd(const harvest::RunEnded& event) override;

  // Once the run has ended: waits until every queued line is written, or until the
  // file has taken nothing for `patience`. Fails with kIo when some event was not
  // written (the detail says why: the write's error, the reader falling behind by
  // more than the buffer, or not reading at the end). Call once.
  base::Result<void> Finish(std::chrono::milliseconds patience = kEventPatience);

 private:
  template <class Json>
  void Write(const Json& object);
  void FailLocked(std::string cause);
  void WriteQueued();

  const std::unique_ptr<EventFile> out_;
  const std::size_t buffer_bytes_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string queued_;         // whole lines not yet handed to the file
  std::uint64_t written_ = 0;  // bytes the file took, for Finish's patience
  std::string failure_;        // empty while every event is written
  bool closing_ = false;
  bool writer_done_ = false;
  std::thread writer_;  // last: it uses all of the above
};

}  // namespace cli
