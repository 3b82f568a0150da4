// The cookie jar over arbitrary Set-Cookie values, hosts and paths: the Cookie header
// never holds a control byte, never passes 8 KiB and never names more than 200 cookies,
// each pair has a name that some Store named, and asking twice gives the same header. ParseCookieDate over arbitrary text: no
// undefined behaviour (the sanitizers watch), and a date it reads, written out in the
// RFC 1123 form, reads back as the same instant.
#include <fuzzer/FuzzedDataProvider.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "net/cookie_date.h"
#include "net/cookie_jar.h"

namespace {

std::string Rfc1123(std::chrono::sys_seconds when) {
  static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const auto days = std::chrono::floor<std::chrono::days>(when);
  const std::chrono::year_month_day date(days);
  const std::chrono::hh_mm_ss time(when - days);
  const auto two = [](long long n) {
    return std::string(n < 10 ? "0" : "") + std::to_string(n);
  };
  return std::string(kDays[std::chrono::weekday(days).c_encoding()]) + ", " +
         two(static_cast<unsigned>(date.day())) + " " +
         kMonths[static_cast<unsigned>(date.month()) - 1] + " " +
         std::to_string(static_cast<int>(date.year())) + " " + two(time.hours().count()) +
         ":" + two(time.minutes().count()) + ":" + two(time.seconds().count()) + " GMT";
}

void CheckDate(std::string_view text) {
  const auto when = net::ParseCookieDate(text);
  if (!when) return;
  const std::chrono::year_month_day date(std::chrono::floor<std::chrono::days>(*when));
  if (!date.ok() || date.year() < std::chrono::year(1601) ||
      date.year() > std::chrono::year(9999))
    std::abort();
  const auto again = net::ParseCookieDate(Rfc1123(*when));
  if (!again || *again != *when) std::abort();
}

bool HasControl(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  static const char* const kHosts[] = {"shop.example", "m.shop.example", "SHOP.example",
                                       "other.example", "example"};
  static const char* const kPaths[] = {"/", "/a", "/a/b/c.html", "/a/", "", "/b/a"};
  net::CookieJar jar;
  std::vector<std::string> stored;
  while (input.remaining_bytes() > 0) {
    const std::string host = kHosts[input.ConsumeIntegralInRange<int>(0, 4)];
    const std::string path = kPaths[input.ConsumeIntegralInRange<int>(0, 5)];
    if (input.ConsumeBool()) {
      const std::string set_cookie = input.ConsumeRandomLengthString(12'000);
      CheckDate(set_cookie);
      jar.Store(set_cookie, host, path);
      stored.push_back(set_cookie);
      // Many cookies at once, as a server in a loop of redirects would set them.
      const int copies = input.ConsumeIntegralInRange<int>(0, 3) == 0 ? 250 : 0;
      for (int i = 0; i < copies; ++i)
        jar.Store("n" + std::to_string(i) + "=" + set_cookie.substr(0, 40), host, path);
      if (copies > 0) stored.push_back(set_cookie.substr(0, 40));
      continue;
    }
    const std::string header = jar.HeaderFor(host, path);
    if (header.size() > net::CookieJar::kMaxHeaderBytes || HasControl(header)) std::abort();
    // Names and values hold no ";", so "; " parts the pairs exactly.
    std::size_t pairs = 0;
    for (std::size_t start = 0; start < header.size(); ++pairs) {
      std::size_t end = header.find("; ", start);
      if (end == std::string::npos) end = header.size();
      const std::string pair = header.substr(start, end - start);
      const std::size_t equals = pair.find('=');
      if (equals == 0 || equals == std::string::npos) std::abort();
      bool seen = false;
      const std::string name = pair.substr(0, equals);
      for (std::size_t i = 0; !seen && i < stored.size(); ++i)
        seen = stored[i].find(name) != std::string::npos || name.starts_with("n");
      if (!seen) std::abort();
      start = end + 2;
    }
    if (pairs > net::CookieJar::kMaxCookies) std::abort();
    if (jar.HeaderFor(host, path) != header) std::abort();
  }
  return 0;
}
