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

// The fields of `line`: the part behind the first run of "=" signs (unless the line
// begins with "=" or ends in them), cut at "&" and at bytes 0x00..0x20, with
// double-quoted fields unquoted. Reading::kLegacy's lines are GBK, whose double-byte
// characters are stepped over whole; Reading::kCurrent's are UTF-8, where no byte of a
// multi-byte character is below 0x80, so each byte is looked at. Field 0 is the
// address, 1 the sequence number, 2 the item id, 3 the mode digit. An empty or blank
// line gives no fields. Any thread.
std::vector<std::string> SplitItemLine(std::string_view line,
                                       Reading reading = Reading::kLegacy);

// A job-list line's fields, read once by the run's preparation. A field the line does
// not give is absent, and the product ends at the step that needs it.
struct ItemLine {          // UTF-8
  std::size_t number = 0;  // the line in the job list, 1-based
  // Longer than kMaxItemLineBytes: no field is read, and nothing is made or fetched.
  bool too_long = false;
  // The 0-based place of the line's first control byte (a NUL, an escape, ...; a TAB is
  // a blank): such a line is invalid as a whole, never the end of the list.
  std::optional<std::size_t> control_byte = std::nullopt;
  std::optional<std::string> address;
  std::optional<std::string> sequence;  // the line number as the fields give it
  std::optional<std::string> item_id;   // names the product's folder
  std::optional<std::string> mode;      // the harvest mode digit ("0", "1", "2")
  // The earlier line (1-based) that names the same product; set by MarkSameProducts.
  std::optional<std::size_t> same_product_as = std::nullopt;
};

// The line `number` (1-based) as its fields read: SplitItemLine's fields 0 to 3 in
// order, or none for a line longer than kMaxItemLineBytes. The fields are UTF-8, as
// the engine's texts are: Reading::kLegacy's GBK fields are converted here, which is
// where the legacy job list crosses into the engine (its page fetch turns the address
// back into GBK). Any thread.
ItemLine ReadItemLine(std::string_view line, std::size_t number,
                      Reading reading = Reading::kLegacy);

// The target a line's mode field names: exactly "0", "1", "2" or "3"; anything else
// names none.
std::optional<HarvestTarget> TargetFromDigit(std::string_view field);

// A job-list line longer than this (in bytes, as loaded) is invalid as a whole: no
// real address comes near it, and nothing is made or fetched for it.
inline constexpr std::size_t kMaxItemLineBytes = 8 * 1024;

// The longest item id that names a product's folder, in bytes.
inline constexpr std::size_t kMaxItemIdBytes = 128;

// True for an item id that is one plain folder name, so that a product's files land in
// a folder of its own directly under the save folder whatever a line's fields say: not
// empty, at most kMaxItemIdBytes, no "/", no "\", no ":", no byte below 0x20 nor 0x7F,
// and not ending in "." or a blank (Windows drops those, so "..." or ". ." would name
// the save folder or its parent). Reading::kLegacy's ids are GBK: a double-byte
// character's second byte may equal "\" and counts for nothing, as the folder is made
// from the characters. Reading::kCurrent's are UTF-8. Nor may it be a name that Windows
// cannot give a folder, on any system, so that a save folder copies over whole: none
// of < > " | ? *, and not a device's name (CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9, in
// any case, alone or before a "."); Linux would make such a folder, Windows refuse it.
bool IsSafeItemId(std::string_view item_id, Reading reading = Reading::kLegacy);

// Why `item_id` is not safe (see IsSafeItemId), in a few English words for the log;
// none when it is.
std::optional<std::string> ItemIdProblem(std::string_view item_id,
                                         Reading reading = Reading::kLegacy);

}  // namespace harvest
