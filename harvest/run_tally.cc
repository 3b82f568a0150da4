/*
 * Adds up a run's item and picture events as they are counted, and EndOf copies the sums into the
 * closing RunEnded.
 */
#include "harvest/run_tally.h"

namespace harvest {

// kPartial is not done, although its page was read.
bool IsDone(ItemOutcome outcome) {
  return outcome == ItemOutcome::kHarvested || outcome == ItemOutcome::kSkipped;
}

void RunTally::Count(const ItemEnded& event) {
  ++items;
  if (IsDone(event.outcome)) ++done;
  if (event.outcome == ItemOutcome::kHarvested) ++harvested;
  if (event.outcome == ItemOutcome::kSkipped) ++skipped;
  if (event.outcome == ItemOutcome::kBlocked) ++blocked;
  if (!IsDone(event.outcome) && event.cause_code.cause == base::Cause::kStopped)
    ++stopped;
}

void RunTally::Count(const PictureDone& event) {
  if (event.skipped) return;
  if (event.dry_run) {
    // The order matters: a picture both kept and a copy counts once, under would_keep.
    ++(event.kept ? would_keep : !event.copy_of.empty() ? would_copy : would_fetch);
    return;
  }
  if (event.kind == PictureKind::kVideo)
    ++(event.stored ? videos : failed_videos);
  else
    ++(event.stored ? pictures : failed_pictures);
}

// `end` comes by value, so fields not set here, such as csv_file and interrupted, pass through as
// the caller gave them.
RunEnded RunTally::EndOf(RunEnded end) const {
  end.items = items;
  end.harvested = harvested;
  end.skipped = skipped;
  end.blocked = blocked;
  end.pictures = pictures;
  end.failed_pictures = failed_pictures;
  end.videos = videos;
  end.failed_videos = failed_videos;
  end.would_fetch = would_fetch;
  end.would_keep = would_keep;
  end.would_copy = would_copy;
  return end;
}

}  // namespace harvest
