#include "harvest/prepare_items.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "base/ensure_folder.h"
#include "harvest/product_address.h"
#include "text/code_page.h"
#include "text/matcher.h"

namespace harvest {
namespace {

struct PreparedLine {
  std::string text;
  std::vector<std::string> item_ids;  // of the classic pattern's matches, in order
  // Set for a line that only today's address form reads.
  std::optional<ProductAddress> todays;
};

std::string Fields(std::size_t number, const std::string& item_id, HarvestTarget target) {
  return "&" + std::to_string(number) + "&" + item_id + "&" + ModeDigit(target);
}

// `matcher`: one compile of the pattern serves every line.
PreparedLine Prepare(text::Matcher& matcher, std::string_view line, std::size_t number,
                     HarvestTarget target, Reading reading) {
  PreparedLine prepared;
  prepared.text = line;
  // The harvest reports such a line invalid; its matches could make thousands of
  // folders.
  if (line.size() > kMaxItemLineBytes) return prepared;
  // The fields are read from behind the line's first "=", so a query such as
  // "?spm=a2g0o..." that a seller copies with an older /item/<slug>/<id>.html address
  // would become the address; today's reading drops it, as it does for today's form.
  if (reading == Reading::kCurrent)
    prepared.text = line.substr(0, line.find_first_of("?#"));
  matcher.SetSubject(prepared.text);
  matcher.SetPattern(R"(item\/(.*?)\/)");
  // The pattern is fixed and valid, so NextMatch cannot fail here.
  while (matcher.NextMatch().value_or(false)) {
    prepared.item_ids.push_back(matcher.Group(1));
    prepared.text += Fields(number, prepared.item_ids.back(), target);
  }
  if (!prepared.item_ids.empty() || reading != Reading::kCurrent) return prepared;
  if ((prepared.todays = ReadProductAddress(line)))
    prepared.text =
        prepared.todays->address + Fields(number, prepared.todays->item_id, target);
  return prepared;
}

}  // namespace

std::vector<ItemLine> PrepareItems(const UrlList& list,
                                   const base::SystemPath& save_folder,
                                   HarvestTarget target, Reading reading) {
  text::Matcher matcher;
  std::vector<ItemLine> items;
  items.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    PreparedLine prepared = Prepare(matcher, list[i], i + 1, target, reading);
    if (prepared.todays) {
      items.push_back(ItemLine{.number = i + 1,
                               .address = std::move(prepared.todays->address),
                               .sequence = std::to_string(i + 1),
                               .item_id = std::move(prepared.todays->item_id),
                               .mode = std::string(1, ModeDigit(target))});
    } else {
      items.push_back(ReadItemLine(prepared.text, i + 1, reading));
    }
    const auto control = std::find_if(list[i].begin(), list[i].end(), [](char c) {
      const auto byte = static_cast<unsigned char>(c);
      return (byte < 0x20 && c != '\t') || byte == 0x7F;
    });
    if (control != list[i].end())
      items.back().control_byte = static_cast<std::size_t>(control - list[i].begin());
    // Today's reading makes a product's folder with its first file. The legacy one
    // makes the folder of the item it harvests, never one for each further match: a
    // line of thousands of "item/x/" would make thousands of empty folders.
    if (const std::optional<std::string>& item_id = items.back().item_id;
        reading == Reading::kLegacy && !prepared.item_ids.empty() &&
        !items.back().control_byte && item_id && IsSafeItemId(*item_id)) {
      (void)base::EnsureFolder((save_folder + text::AnsiToUtf8(*item_id)).native());
    }
  }
  return items;
}

std::string PreparedLineText(std::string_view line, std::size_t number,
                             HarvestTarget target, Reading reading) {
  text::Matcher matcher;
  return Prepare(matcher, line, number, target, reading).text;
}

void MarkSameProducts(std::vector<ItemLine>& items,
                      const std::vector<std::size_t>& products) {
  std::map<std::string, std::size_t> first;  // item id: its first line
  for (const std::size_t index : products) {
    ItemLine& line = items.at(index);
    if (!line.item_id || line.item_id->empty()) continue;
    const auto [at, fresh] = first.emplace(*line.item_id, line.number);
    if (!fresh) line.same_product_as = at->second;
  }
}

}  // namespace harvest
