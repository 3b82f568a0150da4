// harvest/item_end.h: how one product's harvest ends, written into the end event the
// product reports once it is done.
#pragma once

#include <string>

#include "base/result.h"
#include "harvest/run_events.h"
#include "harvest/run_state.h"

namespace harvest {

// Sets the product's outcome and its cause (empty for a product harvested whole), the
// cause's code beside it.
void EndItem(ItemEnded& end, ItemOutcome outcome, std::string cause,
             base::CauseCode code = {});
void EndItem(ItemEnded& end, ItemOutcome outcome, const base::Error& error);

// Ends the product failed because the run's stop came before it was done; the cause
// says how many of its pictures were stored by then (the record keeps them, so the
// next run fetches only the rest).
void EndStopped(ItemEnded& end);

// Ends the product failed because the run's save folder ran short of room.
void EndOutOfRoom(ItemEnded& end, const RunState& run);

}  // namespace harvest
