#include "harvest/prepare_items.h"

#include "base/ensure_folder.h"
#include "harvest/item_line.h"
#include "harvest/product_address.h"
#include "text/matcher.h"

namespace harvest {

void PrepareItems(UrlList& list, const std::string& save_folder, HarvestTarget target,
                  Reading reading) {
  text::Matcher matcher;  // one compile of the pattern serves every line
  for (std::size_t i = 0; i < list.size(); ++i) {
    // The harvest reports such a line invalid; its matches could make thousands of
    // folders.
    if (list[i].size() > kMaxItemLineBytes) continue;
    const std::string line = list[i];  // matches are found in the line as loaded
    std::string& entry = list[i];
    matcher.SetSubject(line);
    matcher.SetPattern(R"(item\/(.*?)\/)");
    bool matched = false;
    // The pattern is fixed and valid, so NextMatch cannot fail here.
    while (matcher.NextMatch().value_or(false)) {
      matched = true;
      const std::string item_id = matcher.Group(1);
      // Today's reading makes a product's folder with its first file.
      if (reading == Reading::kLegacy && IsSafeItemId(item_id))
        (void)base::EnsureFolder(save_folder + item_id);
      entry += "&" + std::to_string(i + 1) + "&" + item_id + "&" + ModeDigit(target);
    }
    if (matched || reading != Reading::kCurrent) continue;
    if (std::optional<ProductAddress> product = ReadProductAddress(line)) {
      entry = product->address + "&" + std::to_string(i + 1) + "&" + product->item_id +
              "&" + ModeDigit(target);
    }
  }
}

}  // namespace harvest
