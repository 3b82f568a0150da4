// harvest/site_api_page_reader.h: what a product names in the marketplace's site API
// answer (mtop.aliexpress.pdp.pc.query), as a browser receives it while it loads a
// client-rendered product page. Pure: no network, no files, any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "harvest/product_page.h"

namespace harvest {

// The part of an address a response must hold to be the site API's answer.
inline constexpr const char* kSiteApiMarker = "mtop.aliexpress.pdp.pc.query";

// `answer` is the API's body, JSON or JSONP ("mtopjsonp1({...})"), UTF-8. Reads, in
// order, the main pictures data.result.HEADER_IMAGE_PC.imagePathList, the SKU pictures
// data.result.SKU.skuProperties[].skuPropertyValues[].skuPropertyImagePath (or, when
// skuProperties is absent, the older productSKUPropertyList) and the description
// address data.result.DESC.pcDescUrl, with the SKU values (ReadSkuValues) and the
// title data.result.PRODUCT_TITLE.text; no video. Picture addresses come back as
// PictureAddress gives them (cut to their originals, "//" completed to https), the
// description address as CompleteAddress gives it; only http and https ones are kept.
// Entries that are not strings are passed over; a kind the answer leaves out is an empty
// list. The format is kSiteApi, and the answer names every kind.
//
// Fails with kDecode when the text is neither JSON nor JSONP around a JSON object,
// when the answer's "ret" reports anything but SUCCESS (the detail holds it), or when
// it has no data.result object.
base::Result<ProductPage> ReadSiteApiPage(std::string_view answer);

enum class SiteApiVerdict {
  kProduct,     // the answer reads: SiteApiReading::product holds what it names
  kRobotCheck,  // the site wants a person first (FAIL_SYS_USER_VALIDATE, RGV587_ERROR,
                // FAIL_SYS_TOKEN_..., or a "ret" whose data.url is the robot check)
  kFailed,      // any other "ret" but success, or an answer that does not read
};

struct SiteApiReading {
  SiteApiVerdict verdict = SiteApiVerdict::kFailed;
  ProductPage product;  // kProduct only
  // Otherwise why, UTF-8: "the site API answered " and the "ret" text, or why the
  // answer does not read, as ReadSiteApiPage fails.
  std::string cause;
};

// The answer judged: what it names, or whether its failure is the robot check.
SiteApiReading JudgeSiteApiAnswer(std::string_view answer);

}  // namespace harvest
