// net/current_page_fetch.h: a product page of today's marketplace, fetched the way a
// desktop browser asks for it: https with TLS verified against the system's store,
// redirects followed with the cookies they set, the proxy the environment names. The
// legacy client (fetch_page.h) stays as it is for the legacy reading.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "base/result.h"
#include "net/transfer_options.h"

namespace net {

struct CurrentPage {
  // The final response's status. Any status is returned, not failed: the marketplace's
  // robot check may come with one outside 2xx, so the caller reads the body for it
  // before it judges the status.
  long status = 0;
  // The address of the final request, after every redirect (the robot check may be
  // reached by one, to an address holding "/_____tmd_____/punish").
  std::string final_url;
  // The final response's body as the server sent it, its content coding undone and
  // no character set applied: UTF-8 bytes for the marketplace's pages.
  std::string body;
  // The wait the final response's Retry-After asks for, when it names one.
  std::optional<std::chrono::seconds> retry_after;
};

// The longest body kept; a longer one fails the fetch.
inline constexpr long long kCurrentPageLimit = 64LL << 20;

// GETs `url` (http or https) with a current desktop browser's User-Agent, an Accept
// for HTML, Accept-Language and Accept-Encoding. Up to 14 redirects are followed (http
// and https only), keeping the cookies they set; options.cookies adds the file's.
// Failures: kUnsupported (another scheme, first or behind a redirect; an address
// outside options.loopback_routes when they are set), kTooLarge (a body over 64 MiB,
// announced or received), kNetwork (no connection, a certificate that does not verify,
// a stall, the 15th redirect, a broken transfer). Any thread; calls share no cookies.
base::Result<CurrentPage> FetchCurrentPage(const std::string& url,
                                           const TransferOptions& options = {});

}  // namespace net
