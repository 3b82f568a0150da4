/*
 * Keeps cookies in one vector, in the order they first came, and answers a request with a linear
 * pass over it. Store parses the header value to its end before it touches the vector, so a
 * refused cookie leaves the jar as it was. HeaderFor then picks by the domain, host_only and path
 * that Store filled in. Both lower-case the host first, because the matching itself compares bytes
 * exactly.
 */
#include "net/cookie_jar.h"

#include <algorithm>
#include <chrono>
#include <cstddef>

#include "net/cookie_date.h"
#include "text/ascii_case.h"

namespace net {
namespace {

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A byte 0x00-0x1F or 0x7F: echoed into a Cookie header, a CR or LF would end it and
// start a header line of the server's choosing.
bool HasControlByte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
}

// The folder of the request path, the path a cookie gets when it names none.
std::string DefaultPath(std::string_view request_path) {
  // Cuts at the last slash: "/dir/page.html" gives "/dir", while "/page.html", whose only slash is
  // at 0, gives "/".
  const std::size_t slash = request_path.rfind('/');
  if (request_path.empty() || request_path.front() != '/' || slash == 0) return "/";
  return std::string(request_path.substr(0, slash));
}

// A suffix counts only behind a dot: against "shop.example", "badshop.example" has 'd' at index 15
// - 12 - 1 = 2 and fails. The size test comes first and keeps that subtraction from wrapping.
bool DomainMatches(std::string_view host, std::string_view domain) {
  return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                            host[host.size() - domain.size() - 1] == '.');
}

bool PathMatches(std::string_view request_path, std::string_view cookie_path) {
  if (!request_path.starts_with(cookie_path)) return false;
  // The prefix test has shown that the request path is at least as long, and equal sizes are
  // settled first, so the index below stays inside it.
  return request_path.size() == cookie_path.size() || cookie_path.ends_with('/') ||
         request_path[cookie_path.size()] == '/';
}

}  // namespace

void CookieJar::Store(std::string_view set_cookie, std::string_view host,
                      std::string_view request_path) {
  const std::size_t semicolon = set_cookie.find(';');
  const std::string_view pair = set_cookie.substr(0, semicolon);
  // Only the first '=' parts name from value: "a=b=c" has the value "b=c".
  const std::size_t equals = pair.find('=');
  if (equals == std::string_view::npos) return;
  Cookie cookie;
  cookie.name = std::string(Trimmed(pair.substr(0, equals)));
  cookie.value = std::string(Trimmed(pair.substr(equals + 1)));
  if (cookie.name.empty() || HasControlByte(cookie.name) || HasControlByte(cookie.value))
    return;
  const std::string lower_host = text::AsciiLowered(host);
  cookie.domain = lower_host;
  cookie.path = DefaultPath(request_path);
  bool remove = false;

  std::string_view attributes = semicolon == std::string_view::npos
                                    ? std::string_view()
                                    : set_cookie.substr(semicolon + 1);
  while (!attributes.empty()) {
    const std::size_t next = attributes.find(';');
    const std::string_view attribute = attributes.substr(0, next);
    attributes =
        next == std::string_view::npos ? std::string_view() : attributes.substr(next + 1);
    // For an attribute without '=', `eq` is npos and substr takes the whole of it as the name.
    const std::size_t eq = attribute.find('=');
    const std::string name = text::AsciiLowered(Trimmed(attribute.substr(0, eq)));
    const std::string_view value = eq == std::string_view::npos
                                       ? std::string_view()
                                       : Trimmed(attribute.substr(eq + 1));
    if (HasControlByte(name) || HasControlByte(value)) return;
    if (name == "domain" && !value.empty()) {
      std::string domain = text::AsciiLowered(value.front() == '.' ? value.substr(1) : value);
      // The host may name itself or a parent domain. Either way host_only is cleared, so
      // Domain=shop.example sent by shop.example also reaches m.shop.example.
      if (!DomainMatches(lower_host, domain)) return;
      cookie.domain = std::move(domain);
      cookie.host_only = false;
    } else if (name == "path" && !value.empty() && value.front() == '/') {
      cookie.path = std::string(value);
    } else if (name == "max-age" && !value.empty()) {
      // Judged by its characters, without conversion, so no length of digits can overflow: "-1"
      // and "00" remove, "3600" does not.
      remove =
          value.front() == '-' || value.find_first_not_of('0') == std::string_view::npos;
    } else if (name == "expires") {
      // A date that cannot be read leaves `remove` as it was.
      if (const auto when = ParseCookieDate(value))
        remove = *when <= std::chrono::system_clock::now();
    }
  }

  // Name, domain and path together identify a cookie, so the same name under two paths is kept
  // twice. A replacement is written in place and keeps the old one's rank by age.
  const auto same = std::find_if(cookies_.begin(), cookies_.end(), [&](const Cookie& c) {
    return c.name == cookie.name && c.domain == cookie.domain && c.path == cookie.path;
  });
  if (remove) {
    if (same != cookies_.end()) cookies_.erase(same);
  } else if (same != cookies_.end()) {
    *same = std::move(cookie);
  } else if (cookies_.size() < kMaxCookies) {
    cookies_.push_back(std::move(cookie));
  }
}

std::string CookieJar::HeaderFor(std::string_view host,
                                 std::string_view request_path) const {
  const std::string lower_host = text::AsciiLowered(host);
  std::vector<const Cookie*> matching;
  for (const Cookie& cookie : cookies_) {
    const bool domain_ok = cookie.host_only ? lower_host == cookie.domain
                                            : DomainMatches(lower_host, cookie.domain);
    if (domain_ok && PathMatches(request_path, cookie.path)) matching.push_back(&cookie);
  }
  // Has to be stable: cookies whose paths are equally long then stay in the order of cookies_.
  std::stable_sort(
      matching.begin(), matching.end(),
      [](const Cookie* a, const Cookie* b) { return a->path.size() > b->path.size(); });
  std::string header;
  for (const Cookie* cookie : matching) {
    const std::size_t separator = header.empty() ? 0 : 2;
    // The size is worked out before anything is appended, with the "; " and the '=' counted in. A
    // cookie that does not fit is passed over, and a later, shorter one may still go in.
    if (header.size() + separator + cookie->name.size() + 1 + cookie->value.size() >
        kMaxHeaderBytes)
      continue;
    if (separator > 0) header += "; ";
    header += cookie->name + "=" + cookie->value;
  }
  return header;
}

}  // namespace net
