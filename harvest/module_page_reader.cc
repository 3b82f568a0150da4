/*
 * Describes the module format to the shared runParams reader as a table of member names, so
 * finding, parsing and refusing a page all happen in ReadRunParams.
 */
#include "harvest/page_readers.h"
#include "harvest/run_params_reader.h"

namespace harvest {

std::optional<ProductPage> ReadModulePage(std::string_view utf8_page) {
  static const RunParamsLayout kLayout = {
      .format = PageFormat::kModule,
      .main = "imageModule",
      .sku = "skuModule",
      .sku_lists = {"productSKUPropertyList"},
      .desc = "descriptionModule",
      .desc_url = "descriptionUrl",
      .titles = {{"titleModule", "subject"}},
      .video_ids = true,
  };
  return ReadRunParams(utf8_page, kLayout);
}

}  // namespace harvest
