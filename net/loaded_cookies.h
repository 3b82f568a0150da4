// net/loaded_cookies.h: the cookies of a cookies.txt, read once for a whole run and then
// shared by every transfer and the browser. A browser's export can hold many thousand
// cookies of every site it has seen; a transfer takes only those of the hosts it
// reaches, a lookup per host, so the file costs its one reading and not a reading per
// picture.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "net/cookie_file.h"

namespace net {

// Cookies handed to one transfer for one host, at most: browsers keep 180 per site, and
// curl sends at most 150 in one request.
inline constexpr std::size_t kMaxCookiesPerHost = 300;

// Immutable once made: any thread, any number at once.
class LoadedCookies {
 public:
  // `source` names where the cookies came from, for messages.
  LoadedCookies(std::vector<FileCookie> cookies, std::string source);

  // ReadCookieFile of `path` (its failures), loaded.
  static base::Result<std::shared_ptr<const LoadedCookies>> Read(const std::string& path);

  const std::vector<FileCookie>& all() const { return cookies_; }
  const std::string& source() const { return source_; }

  // The cookies that may go to `host` (ASCII case ignored): those whose domain is the
  // host, and those of a parent domain that include its subdomains; in file order, at
  // most kMaxCookiesPerHost. Path, secure and expiry are the transfer's to judge.
  std::vector<const FileCookie*> For(std::string_view host) const;

 private:
  std::vector<FileCookie> cookies_;
  std::string source_;
  // Lower-case domain to the cookies' positions, in file order.
  std::unordered_map<std::string, std::vector<std::size_t>> by_domain_;
};

// Whether each of the cookie's fields is well-formed UTF-8, as the browser's protocol
// (JSON) needs them; the transfers send any bytes.
bool IsUtf8Cookie(const FileCookie& cookie);

}  // namespace net
