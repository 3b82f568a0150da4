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

void EndItem(ItemEnded& end, ItemOutcome outcome, const base::Error& error) {
  EndItem(end, outcome, error.detail, error.cause);
}

void EndOutOfRoom(ItemEnded& end, const RunState& run) {
  end.out_of_room = true;
  EndItem(end, ItemOutcome::kFailed, OutOfRoomCause(run.save_folder, run.min_free_bytes),
          base::Cause::kNoSpace);
}

}  // namespace harvest
