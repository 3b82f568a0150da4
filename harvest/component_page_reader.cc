#include "harvest/page_readers.h"
#include "harvest/run_params_reader.h"

namespace harvest {

std::optional<ProductPage> ReadComponentPage(std::string_view utf8_page) {
  static const RunParamsLayout kLayout = {
      .format = PageFormat::kComponent,
      .main = "imageComponent",
      .sku = "skuComponent",
      .sku_lists = {"productSKUPropertyList"},
      .desc = "productDescComponent",
      .desc_url = "descriptionUrl",
      .titles = {{"productInfoComponent", "subject"}, {"titleComponent", "subject"}},
  };
  return ReadRunParams(utf8_page, kLayout);
}

}  // namespace harvest
