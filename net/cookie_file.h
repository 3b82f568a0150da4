// net/cookie_file.h: the one reader of a Netscape cookies.txt (what browsers' export
// add-ons and curl write). The browser loads the cookies it reads, and the command line
// reports their number before a run hands the file to the transfers
// (TransferOptions::cookie_file), so that a wrong path or an empty file is reported at
// once rather than every page going out without its cookies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace net {

struct FileCookie {
  std::string domain;  // without a leading dot
  bool include_subdomains = false;
  std::string path;  // "/" when the file leaves it empty
  bool secure = false;
  bool http_only = false;
  std::int64_t expires = 0;  // seconds since 1970; 0 for a session cookie
  std::string name;
  std::string value;
};

// One cookie per line of seven TAB-separated fields: domain, include-subdomains
// (TRUE/FALSE), path, secure (TRUE/FALSE), expiry, name, value. "#HttpOnly_" before the
// domain marks an HttpOnly cookie; a leading "." on the domain means include-subdomains
// too. Dropped: other lines starting with "#", blank lines, lines without seven fields,
// an empty domain or name, an expiry that is not a whole number, a cookie that expired
// before `now` (seconds since 1970), and a cookie holding a control byte (0x00-0x1F or
// 0x7F, the TABs between fields aside) in any field. CR LF and LF line ends both do.
// Pure.
std::vector<FileCookie> ParseCookieFile(std::string_view text, std::int64_t now);

// ParseCookieFile of the file at `path`, as of the system clock's now. Fails with kIo
// when the file cannot be opened or read, kTooLarge past 64 MiB. Reads only.
base::Result<std::vector<FileCookie>> ReadCookieFile(const std::string& path);

// The number of cookies ReadCookieFile gives: what the browser loads.
base::Result<std::size_t> CountCookieFileEntries(const std::string& path);

}  // namespace net
