// harvest/product_title.h: a product's title as a seller lists it, from what its page
// says: the marketplace ends its pages' titles with its own name (" - AliExpress",
// " - AliExpress 7", "| AliExpress"), which no listing wants. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace harvest {

// `title` (UTF-8) without the marketplace's suffix: a trailing "AliExpress" (ASCII case
// ignored), optionally followed by a number, behind a "-", "|", "–" or "—", with the
// blanks around; then without blanks and "|" at either end. A title without such a
// suffix loses only those blanks. At most 300 bytes, cut before a UTF-8 character that
// would not fit.
std::string ProductTitle(std::string_view title);

}  // namespace harvest
