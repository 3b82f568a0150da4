// harvest/read_page.h: which reader reads a fetched page. The legacy reading is the
// legacy reader's alone; the current reading first lets the legacy reader have any page that
// carries its markers, then tells the marketplace's robot check and its 404 page from a
// product, and then tries today's formats in the order they appeared. Pure; any
// thread.
#pragma once

#include <string_view>

#include "harvest/harvest_target.h"
#include "harvest/product_page.h"

namespace harvest {

enum class PageVerdict {
  kProduct,       // a reader read the page; PageReading::product holds what it names
  kBlocked,       // the robot check, served instead of the product
  kNotFound,      // the marketplace's page for a product that does not exist
  kUnrecognised,  // no reader can read the page
};

struct PageReading {
  PageVerdict verdict = PageVerdict::kUnrecognised;
  ProductPage product;  // for kProduct only
};

// True for the robot-check page: `final_url` (where the fetch ended after redirects)
// holds "/_____tmd_____/", or the page holds "_____tmd_____", "x5secdata",
// "<title>Captcha Interception</title>" (ASCII case ignored), or window._config_
// together with an "action" of "captcha..." ("captcha", "captcharecaptcha").
bool IsRobotCheck(std::string_view page, std::string_view final_url);

// True when the page's og:title is "404 page" (ASCII case and blanks around ignored).
bool IsNotFoundPage(std::string_view page);

// The current reading of a product page. `utf8_page` is the body as received (today's
// pages are UTF-8 and may hold characters that GBK lacks); `final_url` is where the
// fetch ended. A page holding a legacy marker is read by the legacy reader only: on the
// body turned into GBK as the legacy fetch turns it, or on the body as it stands when
// that gives nothing (a body that is not UTF-8 is taken to be GBK already), and what it
// names comes back as UTF-8. Then the robot check gives kBlocked, the 404 page
// kNotFound, and the module, component, upper-case and DCData readers are tried in
// that order; none gives kUnrecognised.
PageReading ReadProductPage(std::string_view utf8_page, std::string_view final_url);

// kLegacy: `page` is the GBK text of the legacy fetch, read by ReadLegacyPage alone
// and always kProduct. kCurrent: ReadProductPage(page, final_url).
PageReading ReadPage(std::string_view page, Reading reading,
                     std::string_view final_url = {});

// The pictures of a description page (bytes as received) for a product page of
// `format`. kLegacy: ReadLegacyDescription. Today's formats take the same src="..."
// values, then decode "&amp;", complete "//" addresses, cut them to their originals
// (PictureAddress) and leave out what is not an http or https address (empty values,
// data: placeholders, relative paths).
PictureList ReadDescription(std::string_view desc_page, PageFormat format);

}  // namespace harvest
