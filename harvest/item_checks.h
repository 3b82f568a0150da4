// harvest/item_checks.h: what a product's line must pass before any request is made
// for it, and the decision to make none: an earlier run's record says it is done, or
// its host answered an earlier product with the robot check.
#pragma once

#include <string>

#include "harvest/blocked_hosts.h"
#include "harvest/item_line.h"
#include "harvest/product_repeat.h"
#include "harvest/run_events.h"

namespace harvest {

// True when `line` can name a product page; else ends `end` invalid with the cause: a
// line too long, one holding a control byte, one without an address, an address that is
// not http or https (no other scheme names a product page), an item id that would not
// name a folder of its own.
bool CheckLine(const ItemLine& line, ItemEnded& end);

// True when `line` gives the sequence number and item id a product's folder needs;
// else ends `end` invalid, with the cause in the words of `reading`.
bool CheckItemId(const ItemLine& line, Reading reading, ItemEnded& end);

// True when the product must be harvested; else ends `end` skipped with the record's
// cause. `repeat` null: the run keeps no records.
bool NeedsHarvest(const ProductRepeat* repeat, ItemEnded& end);

// True when no earlier line of the run was blocked on `host`; else ends `end` blocked
// and held back, without a request. Thread-safe as BlockedHosts.
bool HostOpen(const BlockedHosts& blocked, const std::string& host, ItemEnded& end);

}  // namespace harvest
