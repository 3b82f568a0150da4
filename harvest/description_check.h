// harvest/description_check.h: whether a fetched description page is the product's
// description, or something the marketplace served in its place: its robot check, an
// empty body, its "busy" page, or bytes that are no text (a compressed body left as it
// came). Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "harvest/product_page.h"

namespace harvest {

enum class DescriptionVerdict {
  kPage,         // a description, whatever pictures it names (none included)
  kRobotCheck,   // the robot check (IsRobotCheck), by its address or its text
  kEmpty,        // nothing but blanks
  kBusy,         // the marketplace's page that asks to come back later, naming no picture
  kUndecodable,  // compressed bytes or binary data: NUL bytes, or the gzip magic
};

// `body`: the bytes as received, their content coding undone; `final_url`: where the
// fetch ended after redirects.
DescriptionVerdict JudgeDescriptionPage(std::string_view body,
                                        std::string_view final_url);

// Why a description page of that verdict gives no description, for the product's
// cause (kDecode, its detail opening with "the description page" or "the marketplace
// answered the description page"); an empty detail for kPage.
base::Error DescriptionVerdictCause(DescriptionVerdict verdict);

// What a product's description page gave.
struct DescriptionReading {
  PictureList pictures;
  // Why the page gave no description: it did not come, or something else came in its
  // place; the cause opens with "the description page" or "the marketplace answered
  // the description page".
  std::optional<base::Error> failure;
  bool blocked = false;  // what came was the robot check
};

}  // namespace harvest
