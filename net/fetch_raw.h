// net/fetch_raw.h: a page's raw bytes the way a system internet client gets them: the
// agent "Internet Explorer 6.0", the proxy the environment names (http_proxy,
// https_proxy, all_proxy, no_proxy), redirects followed, cookies kept within the call.
// Only http and https are spoken, on the first request and on every redirect.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "base/result.h"
#include "net/transfer_options.h"

namespace net {

struct RawFetch {
  // The final response's status line and header lines, each ending in CR LF (when
  // asked for, and when they fit in 32 768 bytes), then the body as far as it came.
  std::string text;
  // Why the transfer stopped short; empty when the body came whole.
  std::optional<base::Error> error;
  // The final response's status; 0 when none came.
  long status = 0;
  // The wait the final response's Retry-After asks for, when it names one.
  std::optional<std::chrono::seconds> retry_after;
};

// Bodies past this are cut here; the text keeps the first kRawBodyLimit bytes.
inline constexpr std::size_t kRawBodyLimit = std::size_t{64} << 20;

// The body whatever the status. An empty `url` gives empty text at once; blanks inside
// `url` go out as %20. A transfer slower than options.minimum_speed or past
// options.page_deadline ends with the text so far and a kNetwork error naming the rule.
RawFetch FetchRawText(const std::string& url, bool with_headers,
                      const TransferOptions& options = {});

// FetchRawText(...).text: empty text when nothing came, the text so far when a read
// failed midway or the body passed 64 MiB. Never throws. Any thread.
std::string FetchRaw(const std::string& url, bool with_headers);

}  // namespace net
