// net/fetch_page.h: a product page as text, over this program's own plain HTTP/1.1
// client. Each call has its own connection and cookie store, both gone when it returns;
// redirects are followed by the client's own rules, never through a proxy.
#pragma once

#include <chrono>
#include <string>

#include "base/result.h"
#include "net/minimum_speed.h"
#include "net/transfer_deadline.h"

namespace net {

// How long a fetch waits. Tests shorten these; FetchPage(url, convert) uses the defaults,
// and the legacy mode turns minimum_speed off.
struct PageFetchTimes {
  std::chrono::milliseconds connect{15'000};
  // No data at all for this long fails the fetch like a broken connection.
  std::chrono::seconds stall{30};
  // Longest wait for data while a redirect's body is read and dropped; running out is
  // not a failure, the redirect is followed all the same.
  std::chrono::milliseconds redirect_body_wait{4'000};
  // A live trickle fails the fetch with kNetwork, the detail naming the rule. The whole
  // call, redirects and all, is one transfer for it, and it holds in a redirect's body.
  MinimumSpeed minimum_speed;
  // The whole call, redirects and all, fails with kNetwork past this, the detail naming
  // it; the legacy mode keeps it.
  TransferDeadline deadline = kPageDeadline;
};

// GETs `url` and returns the final body, byte for byte (Content-Encoding is never
// undone). With `convert_utf8` the body is taken as UTF-8 and returned as GBK; a body
// that is not well-formed UTF-8 gives empty text, not a failure.
//
// `url` is scheme://host[:port]/path[?query][#fragment], a backslash counting as a
// slash; the path and query go out exactly as written. "http" (any case) uses the port
// given or 80; "https", no scheme, or another scheme without a port fail with
// kUnsupported before any connection; another scheme with a port is spoken as HTTP.
//
// Redirects (300-399 but 304, or any status with a non-empty Location) are followed up
// to 14 times; the 15th ends the fetch with empty text and no failure. A redirect to
// https fails with kUnsupported. A redirect's body is read and dropped; a wait of
// `redirect_body_wait` for its data, an error in it, or 64 MiB of it end the reading
// and the redirect is followed all the same.
//
// Failures: a status that is neither 2xx nor a redirect gives kHttpStatus with the
// detail "status <code>: <status line>"; an unresolvable host, a refused, broken or
// stalled connection, a close before the end of the head, or a status or header line
// over 16 384 bytes, a call slower than times.minimum_speed or past times.deadline
// give kNetwork; a
// Location holding a control byte gives kInvalidArgument (the Location is not followed);
// a body over 64 MiB gives kTooLarge. A body cut short
// of its Content-Length by the server's close is no failure: the text as far as it
// came. A chunked body cut short is a broken connection. Any thread; calls share nothing.
base::Result<std::string> FetchPage(const std::string& url, bool convert_utf8);
base::Result<std::string> FetchPage(const std::string& url, bool convert_utf8,
                                    const PageFetchTimes& times);

}  // namespace net
