// harvest/product_page.h: what a product page names, read from its text alone. Each page
// format has its own reader beside this header (legacy_page_reader.cc, ...); a reader is
// a pure function: no network, no files, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace harvest {

// The page format a reader recognised; the events name it by FormatName.
enum class PageFormat { kLegacy, kModule, kComponent, kUpper, kDcData, kSiteApi };

// "legacy", "module", "component", "upper", "dcdata", "site-api".
std::string_view FormatName(PageFormat format);

// The picture addresses of one kind, in page order, exactly as they are to be fetched. A
// picture named twice is listed twice. `error` is set when the scan stopped before the
// end of its text (a pattern library failure): the harvest fetches the addresses found
// before it and then ends the product as failed with that cause.
struct PictureList {
  std::vector<std::string> addresses;
  std::optional<base::Error> error;
};

// The SKU value that a SKU picture shows: its property's name ("Color", "颜色") and the
// value's own name as the seller wrote it ("Black For Micro"), UTF-8 as the page has
// them; either may be empty.
struct SkuValue {
  std::string property;
  std::string value;
  bool operator==(const SkuValue&) const = default;
};

struct ProductPage {
  PageFormat format = PageFormat::kLegacy;
  PictureList sku;
  // What each SKU picture shows: one entry per sku.addresses entry, in the same order;
  // empty where the format names no values (the legacy pages).
  std::vector<SkuValue> sku_values;
  PictureList main;
  // The description page's address as it is to be fetched; empty when the page names
  // none.
  std::string desc_url;
  // False where the format carries no such list at all (the client-rendered shell has
  // neither SKU pictures nor a description address): the kind is unavailable, which
  // is not a failure.
  bool names_sku = true;
  bool names_desc = true;
  // The product's video as it is to be fetched (http or https); empty when the page
  // names none.
  std::string video_url;
  // The product's title as a field of the page's data names it, UTF-8; empty when the
  // data names none (the harvest then takes the page's og:title, see ProductTitle).
  std::string title;
};

// The page text (GBK) as the legacy reading takes it: normalised to CR LF, the SKU list, the
// main-picture list and the description address cut by their markers, and the latter's
// every "https" rewritten to "http". A page without the markers gives empty lists.
ProductPage ReadLegacyPage(std::string_view page_text);

// True when the page holds any of the legacy markers (ASCII case ignored).
bool HasLegacyMarker(std::string_view page_text);

// The pictures of a description page, as the legacy reading takes them: every src="..." of the
// page after NormalizeLines, unchanged.
PictureList ReadLegacyDescription(std::string_view desc_page);

}  // namespace harvest
