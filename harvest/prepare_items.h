// harvest/prepare_items.h: the pass that reads a run's job list into its products'
// lines before any product is harvested.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/system_path.h"
#include "harvest/harvest_target.h"
#include "harvest/item_line.h"
#include "harvest/job_list.h"

namespace harvest {

// Each line of `list` read once into its fields, in list order. A line is read as its
// PreparedLineText reads (SplitItemLine), except the lines that Reading::kCurrent takes
// as today's addresses, which give their address, number, item id and mode as they
// are. Reading::kLegacy also makes the folder `save_folder` + the item id the line is
// harvested under, once for the line however many matches it holds (silently passed
// over when it cannot be made; never for an id that IsSafeItemId refuses, which the
// harvest then reports invalid), where Reading::kCurrent leaves it
// to the product's first stored file. Nothing is made for a line longer than
// kMaxItemLineBytes or one holding a control byte (ItemLine::control_byte marks it).
// `save_folder` ends in "/".
std::vector<ItemLine> PrepareItems(const UrlList& list,
                                   const base::SystemPath& save_folder,
                                   HarvestTarget target, Reading reading);

// Marks each of `products` (0-based indexes into `items`, in job-list order) whose item
// id an earlier one of them gives already: the same product, whatever its address's
// query, fragment or host, is harvested once, by its first line.
void MarkSameProducts(std::vector<ItemLine>& items,
                      const std::vector<std::size_t>& products);

// Line `number` (1-based) of the job list as the preparation extends it: for every match
// of `item\/(.*?)\/` in it, "&" + number + "&" + item id + "&" + mode digit appended.
// Matches are found in the line as loaded; a line without a match, and one longer than
// kMaxItemLineBytes, stays as it is. Reading::kCurrent first cuts the line before its
// first "?" or "#" (a query's "=" would otherwise end the address field), and adds one
// rule for the lines without a match: a line that ReadProductAddress reads
// (http(s)://<host>/item/<digits>.html, with or without a query and a fragment) becomes
// that address without query and fragment, extended by the same fields with the digits
// as item id.
std::string PreparedLineText(std::string_view line, std::size_t number,
                             HarvestTarget target, Reading reading);

}  // namespace harvest
