// harvest/harvest_item.h: the harvest of one product, from its job-list line to its
// stamped pictures in the product's folder.
#pragma once

#include <cstddef>

#include "harvest/run.h"

namespace harvest {

// Harvests line `index` of the run: fetches the product and description pages, then
// downloads and stamps the SKU, main and description pictures the run's mode asks for,
// logging as it goes. A failure ends this product only, with the skip line in the log.
// Any pool thread; items of one run may run at once.
void HarvestItem(const RunState& run, std::size_t index);

}  // namespace harvest
