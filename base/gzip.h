// base/gzip.h: bytes compressed into the gzip format (RFC 1952), for files a user sends
// on, which any system opens.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace base {

// `bytes` as one gzip member. Fails with kTooLarge past 1 GiB and kIo when zlib does
// (out of memory). Any thread.
Result<std::string> Gzip(std::string_view bytes);

}  // namespace base
