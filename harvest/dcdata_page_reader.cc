#include <nlohmann/json.hpp>
#include <string>

#include "harvest/meta_property.h"
#include "harvest/page_readers.h"
#include "harvest/page_video.h"
#include "harvest/picture_address.h"
#include "harvest/script_object.h"
#include "text/json_reading.h"

namespace harvest {

std::optional<ProductPage> ReadDcDataPage(std::string_view utf8_page) {
  using nlohmann::json;
  const std::optional<std::string_view> dc_data =
      AssignedObject(utf8_page, "window._d_c_.DCData");
  if (!dc_data) return std::nullopt;
  const json data = text::ReadJson(*dc_data);
  if (data.is_discarded() || !data.is_object()) return std::nullopt;

  ProductPage page;
  page.format = PageFormat::kDcData;
  page.names_sku = false;
  page.names_desc = false;
  const auto list = data.find("imagePathList");
  if (list != data.end() && list->is_array()) {
    for (const json& value : *list) {
      if (!value.is_string()) continue;
      std::string address = PictureAddress(value.get_ref<const std::string&>());
      if (IsWebAddress(address)) page.main.addresses.push_back(std::move(address));
    }
  }
  // The head's og:image names the first picture, so it stands in for a missing or
  // empty list.
  if (page.main.addresses.empty()) {
    if (std::optional<std::string> image = MetaProperty(utf8_page, "og:image")) {
      std::string address = PictureAddress(*image);
      if (IsWebAddress(address)) page.main.addresses.push_back(std::move(address));
    }
  }
  if (page.main.addresses.empty()) return std::nullopt;
  // The shell as served names no video; a browser's rendered document does.
  page.video_url = PageVideo(utf8_page);
  return page;
}

}  // namespace harvest
