/*
 * Describes the kUpper layout as a table of keys and leaves the reading to ReadRunParams; the
 * table is built once, on the first call.
 */
#include "harvest/page_readers.h"
#include "harvest/run_params_reader.h"

namespace harvest {

std::optional<ProductPage> ReadUpperPage(std::string_view utf8_page) {
  static const RunParamsLayout kLayout = {
      .format = PageFormat::kUpper,
      .main = "HEADER_IMAGE_PC",
      .sku = "SKU",
      .sku_lists = {"skuProperties", "productSKUPropertyList"},
      .desc = "DESC",
      .desc_url = "pcDescUrl",
      .titles = {{"PRODUCT_TITLE", "text"}},
  };
  return ReadRunParams(utf8_page, kLayout);
}

}  // namespace harvest
