// ParseCookieFile over arbitrary cookies.txt bytes: no crash and no undefined
// behaviour; every cookie has a domain, a name, a path, no field
// holding a line break or a TAB, and an expiry that is 0 or not before `now`; and
// the cookies, written out as a cookies.txt again, read back as the same.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "net/cookie_file.h"

namespace {

bool Same(const net::FileCookie& a, const net::FileCookie& b) {
  return a.domain == b.domain && a.include_subdomains == b.include_subdomains &&
         a.path == b.path && a.secure == b.secure && a.http_only == b.http_only &&
         a.expires == b.expires && a.name == b.name && a.value == b.value;
}

bool HoldsBreak(std::string_view field) {
  return field.find_first_of("\t\n") != std::string_view::npos;
}

// A cookie holding a control byte is dropped on reading, so no field ends in CR.
std::string Written(const std::vector<net::FileCookie>& cookies) {
  std::string text;
  for (const net::FileCookie& c : cookies) {
    if (c.http_only) text += "#HttpOnly_";
    text += (c.include_subdomains ? "." : "") + c.domain + "\t" +
            (c.include_subdomains ? "TRUE" : "FALSE") + "\t" + c.path + "\t" +
            (c.secure ? "TRUE" : "FALSE") + "\t" + std::to_string(c.expires) + "\t" +
            c.name + "\t" + c.value + "\n";
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::int64_t now = input.ConsumeIntegral<std::int64_t>();
  const std::string text = input.ConsumeRemainingBytesAsString();
  const std::vector<net::FileCookie> cookies =
      net::ParseCookieFile(text, now);
  // The shortest cookie line, "d" TAB TAB TAB TAB "0" TAB "n" TAB, takes nine bytes.
  if (cookies.size() * 9 > text.size()) std::abort();
  for (const net::FileCookie& c : cookies) {
    if (c.domain.empty() || c.name.empty()) std::abort();
    if (HoldsBreak(c.domain) || HoldsBreak(c.path) || HoldsBreak(c.name) ||
        HoldsBreak(c.value) || c.path.empty())
      std::abort();
    if (c.expires < 0 || (c.expires > 0 && c.expires < now)) std::abort();
  }
  const std::vector<net::FileCookie> again =
      net::ParseCookieFile(Written(cookies), now);
  if (again.size() != cookies.size()) std::abort();
  for (std::size_t i = 0; i < cookies.size(); ++i) {
    if (!Same(cookies[i], again[i])) std::abort();
  }
  return 0;
}
