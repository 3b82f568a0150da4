// harvest/product_address.h: the product addresses sellers copy from today's
// marketplace, http(s)://<host>/item/<digits>.html, usually with a query and a fragment
// behind (?spm=...&algo_pvid=..., #nav-specification), on any country host, m. or
// aliexpress.us. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace harvest {

struct ProductAddress {
  std::string address;  // scheme, host and path as written; no query, no fragment
  std::string item_id;  // the digits before ".html"
};

// `line` (a job-list line) read as such an address, blanks (bytes 0x01..0x20)
// around it ignored: a scheme "http" or "https" (ASCII case ignored), "://", a host (with
// a port, if any) that holds no "/", "\", "?", "#" or blank, and the path
// "/item/<one or more digits>.html", ending the line or followed by "?" or "#". None for
// any other line, the older /item/<slug>/<id>.html form included.
std::optional<ProductAddress> ReadProductAddress(std::string_view line);

// The host of an absolute address (scheme "://" host [":" port] ...), without user
// information and port, as written; empty when `address` has no "://" or no host.
std::string AddressHost(std::string_view address);

}  // namespace harvest
