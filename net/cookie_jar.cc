#include "net/cookie_jar.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <optional>

#include "text/ascii_case.h"

namespace net {
namespace {

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The instant an Expires value names, read loosely the way browsers do: a day, a month
// name, a year and hh:mm:ss in any order, so both "Thu, 01 Jan 1970 00:00:00 GMT" and
// "Thursday, 01-Jan-70 00:00:00 GMT" work. Nothing here depends on the C locale.
std::optional<std::chrono::sys_seconds> ParseCookieDate(std::string_view text) {
  static constexpr std::array<std::string_view, 12> kMonths = {
      "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
  int day = -1, month = -1, year = -1, hour = -1, minute = 0, second = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find_first_of(" ,-\t", pos);
    const std::string_view token = text.substr(
        pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    pos = end == std::string_view::npos ? text.size() : end + 1;
    if (token.empty()) continue;
    if (hour < 0 && token.find(':') != std::string_view::npos) {
      int parts[3] = {0, 0, 0};
      int index = 0;
      for (char c : token) {
        if (c == ':') {
          if (++index > 2) break;
        } else if (IsDigit(c)) {
          parts[index] = parts[index] * 10 + (c - '0');
        }
      }
      hour = parts[0], minute = parts[1], second = parts[2];
    } else if (month < 0 && token.size() >= 3 && !IsDigit(token.front())) {
      const std::string name = text::AsciiLowered(token.substr(0, 3));
      for (std::size_t m = 0; m < kMonths.size(); ++m)
        if (name == kMonths[m]) month = static_cast<int>(m) + 1;
    } else if (IsDigit(token.front())) {
      int value = 0;
      std::size_t digits = 0;
      while (digits < token.size() && IsDigit(token[digits]))
        value = value * 10 + (token[digits++] - '0');
      if (day < 0 && digits <= 2) {
        day = value;
      } else if (year < 0 && (digits == 2 || digits == 4)) {
        year = digits == 4 ? value : (value >= 70 ? 1900 + value : 2000 + value);
      }
    }
  }
  if (day < 1 || month < 1 || year < 1601 || hour < 0) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(year),
                                         std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  if (!date.ok()) return std::nullopt;
  return std::chrono::sys_days(date) + std::chrono::hours(hour) +
         std::chrono::minutes(minute) + std::chrono::seconds(second);
}

// The folder of the request path, the path a cookie gets when it names none.
std::string DefaultPath(std::string_view request_path) {
  const std::size_t slash = request_path.rfind('/');
  if (request_path.empty() || request_path.front() != '/' || slash == 0) return "/";
  return std::string(request_path.substr(0, slash));
}

bool DomainMatches(std::string_view host, std::string_view domain) {
  return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                            host[host.size() - domain.size() - 1] == '.');
}

bool PathMatches(std::string_view request_path, std::string_view cookie_path) {
  if (!request_path.starts_with(cookie_path)) return false;
  return request_path.size() == cookie_path.size() || cookie_path.ends_with('/') ||
         request_path[cookie_path.size()] == '/';
}

}  // namespace

void CookieJar::Store(std::string_view set_cookie, std::string_view host,
                      std::string_view request_path) {
  const std::size_t semicolon = set_cookie.find(';');
  const std::string_view pair = set_cookie.substr(0, semicolon);
  const std::size_t equals = pair.find('=');
  if (equals == std::string_view::npos) return;
  Cookie cookie;
  cookie.name = std::string(Trimmed(pair.substr(0, equals)));
  cookie.value = std::string(Trimmed(pair.substr(equals + 1)));
  if (cookie.name.empty()) return;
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
    const std::size_t eq = attribute.find('=');
    const std::string name = text::AsciiLowered(Trimmed(attribute.substr(0, eq)));
    const std::string_view value = eq == std::string_view::npos
                                       ? std::string_view()
                                       : Trimmed(attribute.substr(eq + 1));
    if (name == "domain" && !value.empty()) {
      std::string domain = text::AsciiLowered(value.front() == '.' ? value.substr(1) : value);
      if (!DomainMatches(lower_host, domain)) return;
      cookie.domain = std::move(domain);
      cookie.host_only = false;
    } else if (name == "path" && !value.empty() && value.front() == '/') {
      cookie.path = std::string(value);
    } else if (name == "max-age" && !value.empty()) {
      remove =
          value.front() == '-' || value.find_first_not_of('0') == std::string_view::npos;
    } else if (name == "expires") {
      if (const auto when = ParseCookieDate(value))
        remove = *when <= std::chrono::system_clock::now();
    }
  }

  const auto same = std::find_if(cookies_.begin(), cookies_.end(), [&](const Cookie& c) {
    return c.name == cookie.name && c.domain == cookie.domain && c.path == cookie.path;
  });
  if (remove) {
    if (same != cookies_.end()) cookies_.erase(same);
  } else if (same != cookies_.end()) {
    *same = std::move(cookie);
  } else {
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
  std::stable_sort(
      matching.begin(), matching.end(),
      [](const Cookie* a, const Cookie* b) { return a->path.size() > b->path.size(); });
  std::string header;
  for (const Cookie* cookie : matching) {
    if (!header.empty()) header += "; ";
    header += cookie->name + "=" + cookie->value;
  }
  return header;
}

}  // namespace net
