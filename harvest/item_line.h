// harvest/item_line.h: a job-list line after preparation carries its sequence number,
// item id and harvest mode as "&"-separated fields behind the address; SplitItemLine
// cuts such a line back into fields.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harvest/harvest_target.h"

namespace harvest {

// The fields of `line` (GBK): the part behind the first run of "=" signs (unless the
// line begins with "=" or ends in them), cut at "&" and at bytes 0x00..0x20, with
// double-quoted fields unquoted. GBK double-byte characters are stepped over whole.
// Field 0 is the address, 1 the sequence number, 2 the item id, 3 the mode digit.
// An empty or blank line gives no fields. Any thread.
std::vector<std::string> SplitItemLine(std::string_view line);

// The target a line's mode field names: exactly "0", "1" or "2"; anything else names
// none.
std::optional<HarvestTarget> TargetFromDigit(std::string_view field);

// False for an item id that would name the save folder itself or its parent as the
// product's folder ("", "." and ".."), so that nothing is written outside its own
// folder.
bool IsSafeItemId(std::string_view item_id);

}  // namespace harvest
