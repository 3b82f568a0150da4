// harvest/item_line.h: one product's job-list line as the run reads it, its address,
// line number, item id and harvest mode. The legacy reading's preparation writes the
// number, id and mode as "&"-separated fields behind the address, and SplitItemLine
// cuts such a line into its fields; the line is read so once, into an ItemLine.
#pragma once

#include <cstddef>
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

// A job-list line's fields, read once by the run's preparation. A field the line does
// not give is absent, and the product ends at the step that needs it.
struct ItemLine {
  std::size_t number = 0;  // the line in the job list, 1-based
  // Longer than kMaxItemLineBytes: no field is read, and nothing is made or fetched.
  bool too_long = false;
  std::optional<std::string> address;
  std::optional<std::string> sequence;  // the line number as the fields give it
  std::optional<std::string> item_id;   // names the product's folder
  std::optional<std::string> mode;      // the harvest mode digit ("0", "1", "2")
};

// The line `number` (1-based) as its fields read: SplitItemLine's fields 0 to 3 in
// order, or none for a line longer than kMaxItemLineBytes. Any thread.
ItemLine ReadItemLine(std::string_view line, std::size_t number);

// The target a line's mode field names: exactly "0", "1", "2" or "3"; anything else
// names none.
std::optional<HarvestTarget> TargetFromDigit(std::string_view field);

// A job-list line longer than this (in bytes, as loaded) is invalid as a whole: no
// real address comes near it, and nothing is made or fetched for it.
inline constexpr std::size_t kMaxItemLineBytes = 8 * 1024;

// The longest item id that names a product's folder, in bytes.
inline constexpr std::size_t kMaxItemIdBytes = 128;

// True for an item id (GBK) that is one plain folder name, so that a product's files
// land in a folder of its own directly under the save folder whatever a line's fields
// say: not empty, at most kMaxItemIdBytes, no "/", no "\" (a GBK double-byte
// character's second byte may equal it, and counts for nothing), no ":", no byte below
// 0x20 nor 0x7F, and not ending in "." or a blank (Windows drops those, so "..." or
// ". ." would name the save folder or its parent).
bool IsSafeItemId(std::string_view item_id);

}  // namespace harvest
