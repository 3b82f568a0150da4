// net/page_url.h: the addresses FetchPage's client speaks to, and how a redirect's
// Location turns into the next one. Pure text work; no connection is made here.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace net {

struct PageUrl {
  std::string host;  // as written, case kept
  int port = 80;
  // Path and query exactly as written ("/" when the URL has no path); never the
  // fragment. This is the request target.
  std::string target;
};

// Reads scheme://host[:port][path][?query][#fragment]; every backslash counts as a
// slash. Fails with kUnsupported for no scheme, "https" (any case), or a scheme other
// than "http" without a port; kInvalidArgument for an empty or odd host, a port that is
// not 1..65535, or a control byte (0x00-0x1F, 0x7F) anywhere in the URL, so a target
// never holds one.
base::Result<PageUrl> ParsePageUrl(std::string_view url);

// The URL a redirect to `location` leads to from `current`. A location with a scheme is
// read as ParsePageUrl reads it; "//host..." keeps the scheme http; one that starts with
// "/" replaces the target as written; any other is appended to the folder of the
// current path with "." and ".." segments resolved. An empty location, or one that is
// only a query, stays on the current path. A location holding a control byte anywhere
// fails with kInvalidArgument, whatever part of it the byte is in.
base::Result<PageUrl> ResolveLocation(const PageUrl& current, std::string_view location);

// The Host header's value: the host, then ":port" unless the port is 80.
std::string HostHeader(const PageUrl& url);

// The target's path, without the query.
std::string_view TargetPath(std::string_view target);

}  // namespace net
