/*
 * Tests the cookies.txt reader at two levels. ParseCookieFile is run on literal text with a fixed
 * time, and its cookies are compared field by field through a one-line rendering. ReadCookieFile
 * and CountCookieFileEntries are run on real files in a temporary folder, with the system clock,
 * and must agree on the number of cookies. A last test checks that a path which cannot be opened
 * gives an error.
 */
#include "net/cookie_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fixtures/temp_folder.h"

namespace net {
namespace {

// Stands in for the clock in ParseCookieFile's rows: an expiry of 1000 lies before it and is
// dropped, 1900000000 lies after it and is kept.
constexpr std::int64_t kNow = 1'800'000'000;

// The marketplace names below are cookie domains parsed as text; nothing is fetched.
TEST(ParseCookieFile, Cases) {
  struct Row {
    const char* name;
    std::string_view text;
    std::vector<std::string>
        want;  // "domain|subdomains|path|secure|httponly|expires|name=value"
  };
  // Puts all eight fields of a cookie into one string, so a single comparison covers them and a
  // mismatch prints readably. "sub" and "host" tell whether subdomains are included, "script" that
  // the cookie is not HttpOnly.
  auto show = [](const FileCookie& c) {
    return c.domain + "|" + (c.include_subdomains ? "sub" : "host") + "|" + c.path + "|" +
           (c.secure ? "secure" : "plain") + "|" + (c.http_only ? "httponly" : "script") +
           "|" + std::to_string(c.expires) + "|" + c.name + "=" + c.value;
  };
  // An empty list means that nothing in the text qualifies. Rows that end in a cookie named "kept"
  // also show that parsing goes on after a bad line.
  const Row kRows[] = {
      {"a domain cookie as curl writes it",
       ".aliexpress.com\tTRUE\t/\tTRUE\t1900000000\tx5sec\t7b22a\n",
       {"aliexpress.com|sub|/|secure|script|1900000000|x5sec=7b22a"}},
      {"a host-only session cookie",
       "www.aliexpress.com\tFALSE\t/item\tFALSE\t0\taep_usuc_f\tsite=glo&c_tp=USD\n",
       {"www.aliexpress.com|host|/item|plain|script|0|aep_usuc_f=site=glo&c_tp=USD"}},
      {"#HttpOnly_ marks an HttpOnly cookie, other # lines are comments",
       "# Netscape HTTP Cookie "
       "File\n#HttpOnly_.aliexpress.com\tTRUE\t/\tFALSE\t0\tacs\tz\n",
       {"aliexpress.com|sub|/|plain|httponly|0|acs=z"}},
      {"a leading dot means subdomains even when the flag says FALSE",
       ".aliexpress.us\tFALSE\t/\tFALSE\t0\ta\tb\n",
       {"aliexpress.us|sub|/|plain|script|0|a=b"}},
      {"CR LF line ends, an empty value",
       "127.0.0.1\tFALSE\t/\tFALSE\t0\tempty\t\r\n",
       {"127.0.0.1|host|/|plain|script|0|empty="}},
      {"an empty path stands for /",
       ".a.com\tTRUE\t\tFALSE\t0\tn\tv\n",
       {"a.com|sub|/|plain|script|0|n=v"}},
      {"expired cookies, short lines, bad expiry and blank lines are skipped",
       ".a.com\tTRUE\t/\tFALSE\t1000\told\tv\n\n.a.com\tTRUE\t/\tFALSE\n"
       ".a.com\tTRUE\t/\tFALSE\tsoon\tbad\tv\n.a.com\tTRUE\t/\tFALSE\t0\tkept\tv",
       {"a.com|sub|/|plain|script|0|kept=v"}},
      {"a TAB inside the value makes eight fields: skipped",
       ".a.com\tTRUE\t/\tFALSE\t0\tn\tv\tw\n",
       {}},
      {"blanks instead of TABs: skipped", ".a.com TRUE / FALSE 0 n v\n", {}},
      {"an empty domain or name: skipped",
       "\tTRUE\t/\tFALSE\t0\tn\tv\n.\tTRUE\t/\tFALSE\t0\tn\tv\n.a.com\tTRUE\t/"
       "\tFALSE\t0\t\tv\n",
       {}},
      {"a control byte in the value, name or domain drops that cookie alone",
       ".a.com\tTRUE\t/\tFALSE\t0\tn\tv\rX-Injected: yes\n"
       ".a.com\tTRUE\t/\tFALSE\t0\tn\x01\tv\n"
       ".a\x7f.com\tTRUE\t/\tFALSE\t0\tn\tv\n"
       ".a.com\tTRUE\t/\tFALSE\t0\tn\tv\x1b\n"
       ".a.com\tTRUE\t/\tFALSE\t0\tkept\tv\n",
       {"a.com|sub|/|plain|script|0|kept=v"}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> got;
    for (const FileCookie& cookie : ParseCookieFile(row.text, kNow))
      got.push_back(show(cookie));
    // Compares the whole list, so an extra cookie or a changed order fails as well as a wrong
    // field.
    EXPECT_EQ(got, row.want);
  }
}

// The count the command line reports is what the browser loads: expired and malformed
// lines count for neither.
TEST(CountCookieFileEntries, CountsTheCookiesTheBrowserLoads) {
  struct Row {
    const char* name;
    std::string text;
    std::size_t want;
  };
  // These rows go through the system clock, not kNow, so the numeric expiries stay far from the
  // present: 1000 is long past, 4102444800 is in the year 2100, and 0 does not expire.
  const Row kRows[] = {
      {"a browser's export",
       "# Netscape HTTP Cookie File\n# https://curl.se/docs/http-cookies.html\n\n"
       ".aliexpress.com\tTRUE\t/\tTRUE\t4102444800\tx5sec\tabc\n"
       "#HttpOnly_.aliexpress.com\tTRUE\t/\tFALSE\t0\txman_t\tdef\n",
       2},
      {"Windows line ends", ".a.com\tTRUE\t/\tFALSE\t0\tn\tv\r\n", 1},
      {"an empty value still has seven fields", ".a.com\tTRUE\t/\tFALSE\t0\tn\t\n", 1},
      {"blanks instead of tabs", ".a.com TRUE / FALSE 0 n v\n", 0},
      {"an empty file", "", 0},
      {"the last line without a line end", ".a.com\tTRUE\t/\tFALSE\t0\tn\tv", 1},
      {"an expired cookie", ".a.com\tTRUE\t/\tFALSE\t1000\tn\tv\n", 0},
      {"six TABs but a word for the expiry", ".a.com\tTRUE\t/\tFALSE\tnever\tn\tv\n", 0},
      {"a control byte in the value", ".a.com\tTRUE\t/\tFALSE\t0\tn\tv\x01\n", 0},
  };
  const testing_support::TempFolder folder("velmar_cookie_count_");
  const std::filesystem::path file = folder / "cookies.txt";
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // The temporary stream closes at the end of this statement, so the text is on file before it
    // is read back. Opening it also truncates what the previous row left, and binary mode keeps
    // the line ends as written.
    std::ofstream(file, std::ios::binary) << row.text;
    const base::Result<std::size_t> entries = CountCookieFileEntries(file.string());
    // An empty file must succeed with a count of 0, not fail. ASSERT rather than EXPECT, since
    // reading `*entries` from a failed result would be invalid.
    ASSERT_TRUE(entries.has_value()) << entries.error().detail;
    EXPECT_EQ(*entries, row.want);
    // Reads the same file through the other function: the count has to equal the length of the
    // list.
    const base::Result<std::vector<FileCookie>> cookies = ReadCookieFile(file.string());
    ASSERT_TRUE(cookies.has_value());
    EXPECT_EQ(cookies->size(), row.want);
  }
  std::filesystem::remove(file);
}

// A wrong path must not look like an empty file, so both functions have to fail here rather than
// give 0 or an empty list.
TEST(CountCookieFileEntries, AFileThatCannotBeOpenedFails) {
  for (const std::string& path :
       {std::string("/nonexistent/cookies.txt"), std::string("")}) {
    SCOPED_TRACE(path);
    const base::Result<std::size_t> entries = CountCookieFileEntries(path);
    // error() below may be read only when there is no value, so a success has to end the test at
    // this point.
    ASSERT_FALSE(entries.has_value());
    EXPECT_EQ(entries.error().code, base::ErrorCode::kIo);
    EXPECT_FALSE(ReadCookieFile(path).has_value());
  }
}

}  // namespace
}  // namespace net
