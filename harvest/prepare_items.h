// harvest/prepare_items.h: the pass that readies a run's job list before any product
// is harvested.
#pragma once

#include <string>

#include "harvest/harvest_target.h"
#include "harvest/job_list.h"

namespace harvest {

// For every match of `item\/(.*?)\/` in each line, appends "&" + line number (1-based)
// + "&" + item id + "&" + mode digit to that line; Reading::kLegacy also makes the
// folder `save_folder` + item id (silently passed over when it cannot be made; never
// for an id that IsSafeItemId refuses, which the harvest then reports invalid), where
// Reading::kCurrent leaves it to the product's first stored file. Lines are scanned as
// loaded; a line without a match, and one longer than kMaxItemLineBytes, stays as it
// is. `save_folder` ends in "/".
//
// Reading::kCurrent adds one rule for the lines without a match: a line that
// ReadProductAddress reads (http(s)://<host>/item/<digits>.html, with or without a query
// and a fragment) becomes that address without query and fragment, so that
// SplitItemLine reads it whole, extended by the same fields with the digits as item id.
void PrepareItems(UrlList& list, const std::string& save_folder, HarvestTarget target,
                  Reading reading);

}  // namespace harvest
