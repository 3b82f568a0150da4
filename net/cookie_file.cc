/*
 * Turns the text of a cookies.txt into FileCookie records line by line; a line that does not
 * qualify is skipped without failing the rest. ParseCookieFile gets the time as an argument and
 * touches no file, while ReadCookieFile supplies the file's text and the clock.
 * CountCookieFileEntries runs that same read, so its number follows the same rules as the load.
 * Errors come only from reading: a file with no usable line gives an empty list.
 */
#include "net/cookie_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <ctime>

#include "base/read_file.h"

namespace net {
namespace {

// Far beyond any browser's export; a larger file is not a cookies file.
constexpr std::uint64_t kMaxCookieFileBytes = 64ull << 20;

// Browsers' exports mark HttpOnly cookies with this prefix, which makes the line look
// like a comment; curl reads it as a cookie.
constexpr std::string_view kHttpOnlyPrefix = "#HttpOnly_";

// The fields are views into `line` and live only as long as its text. Empty fields are kept:
// "a\t\tb" gives "a", "" and "b".
std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (std::size_t tab; (tab = line.find('\t', start)) != std::string_view::npos;
       start = tab + 1) {
    fields.push_back(line.substr(start, tab - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

bool IsTrue(std::string_view field) { return field == "TRUE" || field == "true"; }

bool HoldsControlByte(std::string_view line) {
  return std::any_of(line.begin(), line.end(), [](char c) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative without the cast and count
    // as below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7f;
  });
}

}  // namespace

std::vector<FileCookie> ParseCookieFile(std::string_view text, std::int64_t now) {
  std::vector<FileCookie> cookies;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Must come before HoldsControlByte, which would take the CR of a CR LF line end for a control
    // byte and drop the cookie.
    if (line.ends_with('\r')) line.remove_suffix(1);
    bool http_only = false;
    if (line.starts_with(kHttpOnlyPrefix)) {
      http_only = true;
      line.remove_prefix(kHttpOnlyPrefix.size());
    } else if (line.starts_with('#')) {
      continue;
    }
    // A control byte would reach a Cookie header, or cut one: curl drops such a cookie
    // too.
    if (HoldsControlByte(line)) continue;
    const std::vector<std::string_view> fields = SplitTabs(line);
    if (fields.size() != 7 || fields[0].empty() || fields[5].empty()) continue;
    std::int64_t expires = 0;
    const auto [end_of_number, error] =
        std::from_chars(fields[4].data(), fields[4].data() + fields[4].size(), expires);
    // The number must fill the field: "12x" stops from_chars early, and an empty field or a value
    // past int64's range sets `error`.
    if (error != std::errc() || end_of_number != fields[4].data() + fields[4].size())
      continue;
    // Zero and negative expiries skip this test and end up as session cookies; one equal to `now`
    // is kept.
    if (expires > 0 && expires < now) continue;
    FileCookie cookie;
    std::string_view domain = fields[0];
    cookie.include_subdomains = IsTrue(fields[1]);
    if (domain.starts_with('.')) {
      domain.remove_prefix(1);
      cookie.include_subdomains = true;
    }
    // A domain of "." passes the check on fields[0] and is empty only once its dot is gone.
    if (domain.empty()) continue;
    cookie.domain = domain;
    cookie.path = fields[2].empty() ? "/" : std::string(fields[2]);
    cookie.secure = IsTrue(fields[3]);
    cookie.http_only = http_only;
    cookie.expires = expires < 0 ? 0 : expires;
    cookie.name = fields[5];
    cookie.value = fields[6];
    cookies.push_back(std::move(cookie));
  }
  return cookies;
}

base::Result<std::vector<FileCookie>> ReadCookieFile(const std::string& path) {
  base::Result<std::string> text = base::ReadFile(path, kMaxCookieFileBytes);
  if (!text) return std::unexpected(text.error());
  return ParseCookieFile(*text, static_cast<std::int64_t>(std::time(nullptr)));
}

base::Result<std::size_t> CountCookieFileEntries(const std::string& path) {
  base::Result<std::vector<FileCookie>> cookies = ReadCookieFile(path);
  if (!cookies) return std::unexpected(cookies.error());
  return cookies->size();
}

}  // namespace net
