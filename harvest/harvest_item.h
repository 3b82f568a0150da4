// harvest/harvest_item.h: the harvest of one product, from its job-list line to its
// stamped pictures in the product's folder.
#pragma once

#include <cstddef>
#include <optional>

#include "harvest/run_events.h"
#include "harvest/run_state.h"

namespace harvest {

// Harvests line `index` (0-based) of the run, as the run's preparation read it into
// run.items (PrepareItems), which must hold it: fetches the product and description
// pages, reads them, then stores the SKU, main and description pictures the line's mode
// selects (the plan of picture_plan.h), up to the run's connections at once, reporting
// every step to the run's observer with the pictures in page order. A line without an
// address, or whose address is not http or https, ends invalid before any request. The
// legacy reading fetches over plain http with the classic transfer settings and reads the
// classic page format (ReadLegacyPage). The current reading fetches with the run's
// transfer options, lets the run's page source read the page where reading_choice.h says
// so, reads with ReadPage, and ends a product blocked, not-found or unrecognised where
// the page is no product; after a block, later lines on that host end blocked without a
// request. A failure ends this product only. Returns the product's end event as reported;
// nothing is reported when the run was stopped before the product began. Any pool thread;
// items of one run may run at once. Never throws.
std::optional<ItemEnded> HarvestItem(const RunState& run, std::size_t index);

}  // namespace harvest
