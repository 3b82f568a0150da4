// harvest/run_tally.h: a run's events counted: products ended, done or not, pictures
// stored and failed. The run's end event, the window's progress and its failures, and
// velmar-harvest's report all count through it, so that they agree on what "done" is.
#pragma once

#include <cstddef>

#include "harvest/run_events.h"

namespace harvest {

// True for a product the run finished: harvested whole, or skipped because an earlier
// run did.
bool IsDone(ItemOutcome outcome);

// Not thread-safe: a caller that counts from several pool threads holds its own lock.
struct RunTally {
  std::size_t total = 0;  // products the run started with (RunStarted::total)
  std::size_t items = 0;  // products ended
  std::size_t done = 0;   // of those, IsDone
  std::size_t harvested = 0;
  std::size_t skipped = 0;
  std::size_t blocked = 0;   // held back ones included
  // Of those not done, the products the run's stop ended before they were done.
  std::size_t stopped = 0;
  std::size_t pictures = 0;  // stored, videos apart; a dry run's count for nothing
  std::size_t failed_pictures = 0;
  std::size_t videos = 0;  // stored
  std::size_t failed_videos =
      0;                        // not stored; those left out (PictureDone::skipped) apart
  std::size_t would_fetch = 0;  // a dry run's pictures a run would fetch
  std::size_t would_keep = 0;   // and those it would keep
  std::size_t would_copy = 0;   // and those it would copy from one it fetches

  void Count(const RunStarted& event) { total = event.total; }
  void Count(const ItemEnded& event);
  void Count(const PictureDone& event);

  // Products ended that were not harvested whole: failed, invalid, partial, blocked, ...
  std::size_t not_done() const { return items - done; }
  // The tally as the run's end event carries it, `interrupted` and `csv_file` left as
  // they are in `end`.
  RunEnded EndOf(RunEnded end) const;
};

}  // namespace harvest
