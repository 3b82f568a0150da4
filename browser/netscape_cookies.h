// browser/netscape_cookies.h: the cookies of a Netscape cookies.txt, as browsers'
// export add-ons and curl write it, read so that they can be loaded into the browser.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace browser {

struct BrowserCookie {
  std::string domain;  // without a leading dot
  bool include_subdomains = false;
  std::string path;
  bool secure = false;
  bool http_only = false;
  std::int64_t expires = 0;  // seconds since 1970; 0 for a session cookie
  std::string name;
  std::string value;
};

// One cookie per line of seven TAB-separated fields: domain, include-subdomains
// (TRUE/FALSE), path, secure (TRUE/FALSE), expiry, name, value. "#HttpOnly_" before
// the domain marks an HttpOnly cookie; other lines starting with "#", blank lines and
// lines without seven fields are skipped, as are cookies that expired before `now`
// (seconds since 1970). A leading "." on the domain means include-subdomains too. CR LF
// and LF line ends both do. Pure.
std::vector<BrowserCookie> ReadNetscapeCookies(std::string_view text, std::int64_t now);

}  // namespace browser
