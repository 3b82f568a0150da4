// net/cookie_jar.h: the cookies of one FetchPage call. The call owns it, stores the
// Set-Cookie and Set-Cookie2 values of every response in it, and asks it for each
// request's Cookie header; it is gone when the call returns.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace net {

class CookieJar {
 public:
  // A server that sets more gets no further cookie; replacing and removing still work.
  static constexpr std::size_t kMaxCookies = 200;
  // The longest Cookie header value; a cookie that would take it past this stays out.
  static constexpr std::size_t kMaxHeaderBytes = 8 * 1024;

  // One Set-Cookie or Set-Cookie2 header value, from a response to a request for
  // `request_path` on `host`. Domain and Path attributes are kept; Max-Age of 0 or less,
  // or an Expires date in the past, removes the cookie; a Domain that `host` is not in,
  // a value without a name, or a name, value or attribute holding a control byte
  // (0x00-0x1F, 0x7F; blanks and tabs around them are trimmed) is ignored. Other
  // attributes (Secure and HttpOnly among them) are ignored: this client speaks plain
  // HTTP only.
  void Store(std::string_view set_cookie, std::string_view host,
             std::string_view request_path);

  // "name=value; name=value" for the cookies that match `host` and `request_path`,
  // longer paths first, then oldest first, as many as fit in kMaxHeaderBytes; empty when
  // none match.
  std::string HeaderFor(std::string_view host, std::string_view request_path) const;

 private:
  struct Cookie {
    std::string name;
    std::string value;
    std::string domain;  // lower case
    bool host_only = true;
    std::string path;
  };
  std::vector<Cookie> cookies_;
};

}  // namespace net
