/*
 * Turns a product's facts into the text of variants.csv and product.json and puts both in its
 * folder. The two formatters only build strings, so WriteProductFacts is the one place that
 * touches the disk.
 */
#include "harvest/product_facts.h"

#include <nlohmann/json.hpp>

#include "base/replace_file.h"
#include "harvest/run_csv.h"

namespace harvest {

std::string FormatVariantsCsv(const ProductFacts& facts) {
  // The mark stands in a literal of its own because the "f" of "file" is a hex digit and would
  // otherwise be read as part of the \xBF escape.
  std::string text =
      "\xEF\xBB\xBF"
      "file,property,value,picture\r\n";
  for (const VariantFile& variant : facts.variants) {
    text += CsvField(variant.file) + "," + CsvField(variant.property) + "," +
            CsvField(variant.value) + "," + CsvField(variant.picture) + "\r\n";
  }
  return text;
}

std::string FormatProductJson(const ProductFacts& facts) {
  using nlohmann::ordered_json;
  // ordered_json keeps keys in the order they are inserted, which fixes the layout of the written
  // text.
  ordered_json variants = ordered_json::array();
  for (const VariantFile& variant : facts.variants) {
    variants.push_back({{"property", variant.property},
                        {"value", variant.value},
                        {"file", variant.file},
                        {"picture", variant.picture}});
  }
  ordered_json files = ordered_json::array();
  for (const PictureDone& file : facts.files) {
    files.push_back({{"kind", KindName(file.kind)},
                     {"number", file.number},
                     {"file", FileNameOf(file)},
                     {"source", file.address},
                     {"stored", file.stored}});
  }
  // A default-constructed ordered_json is null, so a product without a video gets null and not an
  // empty string.
  const ordered_json product = {
      {"id", facts.item_id},
      {"address", facts.address},
      {"title", facts.title},
      {"variants", variants},
      {"files", files},
      {"video",
       facts.video_url.empty() ? ordered_json() : ordered_json(facts.video_url)}};
  // Text that is no UTF-8 (a page's broken bytes) is replaced, never a thrown dump.
  return product.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

base::Result<void> WriteProductFacts(const base::SystemPath& folder,
                                     const ProductFacts& facts) {
  // variants.csv goes first; if it fails, product.json is not touched.
  if (base::Result<void> written =
          base::ReplaceFile((folder + kVariantsFileName).native(), FormatVariantsCsv(facts));
      !written)
    return written;
  return base::ReplaceFile((folder + kProductFileName).native(), FormatProductJson(facts));
}

}  // namespace harvest
