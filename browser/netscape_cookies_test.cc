#include "browser/netscape_cookies.h"

#include <gtest/gtest.h>

namespace browser {
namespace {

constexpr std::int64_t kNow = 1'800'000'000;

// The marketplace names below are cookie domains parsed as text; nothing is fetched.
TEST(ReadNetscapeCookies, Cases) {
  struct Row {
    const char* name;
    std::string_view text;
    std::vector<std::string> want;  // "domain|subdomains|path|secure|httponly|expires|name=value"
  };
  auto show = [](const BrowserCookie& c) {
    return c.domain + "|" + (c.include_subdomains ? "sub" : "host") + "|" + c.path + "|" +
           (c.secure ? "secure" : "plain") + "|" + (c.http_only ? "httponly" : "script") +
           "|" + std::to_string(c.expires) + "|" + c.name + "=" + c.value;
  };
  const Row kRows[] = {
      {"a domain cookie as curl writes it",
       ".aliexpress.com\tTRUE\t/\tTRUE\t1900000000\tx5sec\t7b22a\n",
       {"aliexpress.com|sub|/|secure|script|1900000000|x5sec=7b22a"}},
      {"a host-only session cookie",
       "www.aliexpress.com\tFALSE\t/item\tFALSE\t0\taep_usuc_f\tsite=glo&c_tp=USD\n",
       {"www.aliexpress.com|host|/item|plain|script|0|aep_usuc_f=site=glo&c_tp=USD"}},
      {"#HttpOnly_ marks an HttpOnly cookie, other # lines are comments",
       "# Netscape HTTP Cookie File\n#HttpOnly_.aliexpress.com\tTRUE\t/\tFALSE\t0\tacs\tz\n",
       {"aliexpress.com|sub|/|plain|httponly|0|acs=z"}},
      {"a leading dot means subdomains even when the flag says FALSE",
       ".aliexpress.us\tFALSE\t/\tFALSE\t0\ta\tb\n", {"aliexpress.us|sub|/|plain|script|0|a=b"}},
      {"CR LF line ends, an empty value",
       "127.0.0.1\tFALSE\t/\tFALSE\t0\tempty\t\r\n", {"127.0.0.1|host|/|plain|script|0|empty="}},
      {"expired cookies, short lines, bad expiry and blank lines are skipped",
       ".a.com\tTRUE\t/\tFALSE\t1000\told\tv\n\n.a.com\tTRUE\t/\tFALSE\n"
       ".a.com\tTRUE\t/\tFALSE\tsoon\tbad\tv\n.a.com\tTRUE\t/\tFALSE\t0\tkept\tv",
       {"a.com|sub|/|plain|script|0|kept=v"}},
      {"a TAB inside the value makes eight fields: skipped",
       ".a.com\tTRUE\t/\tFALSE\t0\tn\tv\tw\n", {}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> got;
    for (const BrowserCookie& cookie : ReadNetscapeCookies(row.text, kNow)) {
      got.push_back(show(cookie));
    }
    EXPECT_EQ(got, row.want);
  }
}

}  // namespace
}  // namespace browser
