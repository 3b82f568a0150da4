// harvest/item_end.h: how one product's harvest ends, written into the end event the
// product reports once it is done.
#pragma once

#include <string>

#include "harvest/run_events.h"
#include "harvest/run_state.h"

namespace harvest {

// Sets the product's outcome and its cause (empty for a product harvested whole).
void EndItem(ItemEnded& end, ItemOutcome outcome, std::string cause);

// Ends the product failed because the run's save folder ran short of room.
void EndOutOfRoom(ItemEnded& end, const RunState& run);

}  // namespace harvest
