// harvest/meta_property.h: the content of a page's <meta> tags, such as og:title and
// og:image, which the marketplace writes into the head of its product, shell and 404
// pages. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace harvest {

// The content attribute of the first <meta> tag that has one and whose property (or
// name) attribute is `property`, in whatever order the attributes stand; a tag that
// never closes ends where the next <meta> begins. Tag and attribute names and the
// property's value are compared without regard to ASCII case; values may be in double
// quotes, single quotes or bare. The content comes back with "&amp;", "&quot;",
// "&#39;", "&lt;" and "&gt;" decoded, as bytes of the page otherwise. None when no such
// tag exists or it has no content attribute.
std::optional<std::string> MetaProperty(std::string_view page, std::string_view property);

}  // namespace harvest
