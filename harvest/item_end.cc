/*
 * Writes a product's ending into its ItemEnded. The other functions end in the first EndItem,
 * which overwrites outcome, text and code together, so the last call wins and no old cause stays
 * beside a new outcome.
 */
#include "harvest/item_end.h"

#include <utility>

#include "harvest/save_room.h"

namespace harvest {

void EndItem(ItemEnded& end, ItemOutcome outcome, std::string cause,
             base::CauseCode code) {
  end.outcome = outcome;
  end.error = std::move(cause);
  end.cause_code = code;
}

// Only a kFailed ending is turned into a stop; with another outcome a kStopped error keeps its own
// text.
void EndItem(ItemEnded& end, ItemOutcome outcome, const base::Error& error) {
  // A transfer the stop broke off ("interrupted") ends the product as the stop does.
  if (outcome == ItemOutcome::kFailed && error.cause.cause == base::Cause::kStopped)
    return EndStopped(end);
  EndItem(end, outcome, error.detail, error.cause);
}

void EndStopped(ItemEnded& end) {
  // Two sku and three main pictures give "stopped with 5 pictures stored"; a video counts as one
  // too.
  const int stored = end.sku + end.main + end.desc + end.video;
  EndItem(end, ItemOutcome::kFailed,
          stored == 0 ? std::string("stopped before any picture was stored")
                      : "stopped with " + std::to_string(stored) +
                            " pictures stored; the next run fetches the rest",
          base::Cause::kStopped);
}

void EndOutOfRoom(ItemEnded& end, const RunState& run) {
  end.out_of_room = true;
  EndItem(end, ItemOutcome::kFailed, OutOfRoomCause(run.save_folder, run.min_free_bytes),
          base::Cause::kNoSpace);
}

}  // namespace harvest
