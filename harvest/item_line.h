// harvest/item_line.h: a job-list line after preparation carries its sequence number,
// item id and harvest mode as "&"-separated fields behind the address; SplitItemLine
// cuts such a line back into fields.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace harvest {

// The fields of `line` (GBK): the part behind the first run of "=" signs (unless the
// line begins with "=" or ends in them), cut at "&" and at bytes 0x00..0x20, with
// double-quoted fields unquoted. GBK double-byte characters are stepped over whole.
// Field 0 is the address, 1 the sequence number, 2 the item id, 3 the mode digit.
// An empty or blank line gives no fields. Any thread.
std::vector<std::string> SplitItemLine(std::string_view line);

}  // namespace harvest
