// harvest/run_params_reader.h: the part that the runParams page formats (modules,
// components, upper-case modules) share. Those pages assign `window.runParams = {...}`
// in a script, and its member `data: {...}` is JSON naming the pictures under
// format-specific member names. Each format's reader (module_page_reader.cc, ...) is
// this reading with its own names. Pure; any thread.
#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "harvest/product_page.h"

namespace harvest {

// Where one format keeps its pictures inside the `data` object.
struct RunParamsLayout {
  PageFormat format;
  std::string_view main;  // the member holding "imagePathList"
  std::string_view sku;   // the member holding the SKU property list
  // Names of that list, the first present counting; each entry holds
  // "skuPropertyValues" whose values may carry "skuPropertyImagePath".
  std::vector<std::string_view> sku_lists;
  std::string_view desc;      // the member holding the description address
  std::string_view desc_url;  // its name inside that member
  // Where the title may stand: a member and the text's name inside it, the first
  // present counting.
  std::vector<std::pair<std::string_view, std::string_view>> titles;
  // The main member's "videoUid" and "videoId" name the video when the page itself
  // names no address (ModuleVideo).
  bool video_ids = false;
};

// The page read by `layout`, or none when the page assigns no runParams object, its
// `data` is missing, does not close, is not valid JSON, or holds none of the layout's
// main, sku and desc members (then the page is not of this format). Picture addresses
// are PictureAddress of the page's texts in page order, those that give no http or
// https address (IsWebAddress) left out, the SKU pictures with their values
// (ReadSkuValues); the description address is CompleteAddress of its text, empty when
// the page names none; the video is PageVideo of the page, else (video_ids) the
// ModuleVideo of its ids. `utf8_page` is the body as received.
std::optional<ProductPage> ReadRunParams(std::string_view utf8_page,
                                         const RunParamsLayout& layout);

}  // namespace harvest
