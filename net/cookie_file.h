// net/cookie_file.h: a look at a Netscape cookies.txt before a run hands it to the
// transfers (TransferOptions::cookie_file), so that a wrong path is reported at once
// rather than every page going out without its cookies.
#pragma once

#include <cstddef>
#include <string>

#include "base/result.h"

namespace net {

// The number of cookie lines in the file: lines of seven tab-separated fields (domain,
// subdomains flag, path, secure flag, expiry, name, value), "#HttpOnly_" lines among
// them; other comments and blank lines are not counted. Fails with kIo when the file
// cannot be opened or read. Reads only.
base::Result<std::size_t> CountCookieFileEntries(const std::string& path);

}  // namespace net
