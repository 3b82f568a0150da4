#include "harvest/item_end.h"

#include <utility>

#include "harvest/save_room.h"

namespace harvest {

void EndItem(ItemEnded& end, ItemOutcome outcome, std::string cause) {
  end.outcome = outcome;
  end.error = std::move(cause);
}

void EndOutOfRoom(ItemEnded& end, const RunState& run) {
  end.out_of_room = true;
  EndItem(end, ItemOutcome::kFailed, OutOfRoomCause(run.save_folder, run.min_free_bytes));
}

}  // namespace harvest
