/*
 * Turns a page's window.runParams script into a ProductPage, with the member names to look under
 * supplied by a layout. ReadRunParams first cuts the `data` object out as text, parses it, then
 * lets the small helpers above it pick out pictures, title, video and description address. The
 * helpers take a missing member or one of the wrong type as absent, so a gap leaves a field empty
 * instead of failing the page.
 */
#include "harvest/run_params_reader.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "harvest/page_video.h"
#include "harvest/picture_address.h"
#include "harvest/script_object.h"
#include "harvest/sku_values.h"
#include "text/json_reading.h"

namespace harvest {
namespace {

using nlohmann::json;

// The result points into `object`, so it lasts only as long as the parsed document does.
const json* Member(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

const std::string* StringMember(const json& object, std::string_view key) {
  const json* value = Member(object, key);
  return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

// Entries left out leave no gap: if the second of three is a number, the third becomes the second
// address.
void AddPicture(const json& value, PictureList& list) {
  if (!value.is_string()) return;
  std::string address = PictureAddress(value.get_ref<const std::string&>());
  if (IsWebAddress(address)) list.addresses.push_back(std::move(address));
}

void ReadSkuPictures(const json& holder, const std::vector<std::string_view>& lists,
                     ProductPage& page) {
  // Only one list is read. A name whose member is not an array is passed over, but an empty array
  // ends the search.
  for (std::string_view name : lists) {
    if (const json* properties = Member(holder, name);
        properties && properties->is_array())
      return ReadSkuValues(*properties, page);
  }
}

// A number or a text of digits, as the pages write ids.
std::string IdText(const json* value) {
  // Text is handed on unchecked; of numbers only non-negative integers count, so 1005 gives "1005"
  // while -1 or 1.5 gives an empty text.
  if (!value) return {};
  if (value->is_string()) return value->get<std::string>();
  if (value->is_number_unsigned()) return std::to_string(value->get<std::uint64_t>());
  return {};
}

}  // namespace

std::optional<ProductPage> ReadRunParams(std::string_view utf8_page,
                                         const RunParamsLayout& layout) {
  const std::optional<std::string_view> run_params =
      AssignedObject(utf8_page, "window.runParams");
  if (!run_params) return std::nullopt;
  const std::optional<std::string_view> data_text = MemberObject(*run_params, "data");
  if (!data_text) return std::nullopt;
  const json data = text::ReadJson(*data_text);
  if (data.is_discarded() || !data.is_object()) return std::nullopt;

  const json* main = Member(data, layout.main);
  const json* sku = Member(data, layout.sku);
  const json* desc = Member(data, layout.desc);
  // One of the three is enough: a page with only the description member is accepted with empty
  // picture lists.
  if (!main && !sku && !desc) return std::nullopt;

  ProductPage page;
  page.format = layout.format;
  if (main) {
    if (const json* list = Member(*main, "imagePathList"); list && list->is_array()) {
      for (const json& address : *list) AddPicture(address, page.main);
    }
  }
  if (sku) ReadSkuPictures(*sku, layout.sku_lists, page);
  // A title that is present but empty still ends the search.
  for (const auto& [member, key] : layout.titles) {
    const json* holder = Member(data, member);
    if (const std::string* title = holder ? StringMember(*holder, key) : nullptr) {
      page.title = *title;
      break;
    }
  }
  page.video_url = PageVideo(utf8_page);
  // Ids that are missing reach ModuleVideo as empty texts.
  if (page.video_url.empty() && layout.video_ids && main)
    page.video_url =
        ModuleVideo(IdText(Member(*main, "videoUid")), IdText(Member(*main, "videoId")));
  if (desc) {
    if (const std::string* url = StringMember(*desc, layout.desc_url)) {
      page.desc_url = CompleteAddress(*url);
    }
  }
  return page;
}

}  // namespace harvest
