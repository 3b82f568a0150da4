/*
 * Checks which cookies a host is given, in what order and how many, and that one malformed field
 * is enough to fail the UTF-8 check. The cookies are built in memory, so no file is read. NamesFor
 * reduces the pointers from For to names, which makes both the choice and the order comparable in
 * one step.
 */
#include "net/loaded_cookies.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace net {
namespace {

FileCookie Cookie(std::string domain, bool include_subdomains, std::string name) {
  return FileCookie{.domain = std::move(domain),
                    .include_subdomains = include_subdomains,
                    .path = "/",
                    .name = std::move(name),
                    .value = "v"};
}

std::vector<std::string> NamesFor(const LoadedCookies& cookies, std::string_view host) {
  std::vector<std::string> names;
  for (const FileCookie* cookie : cookies.For(host)) names.push_back(cookie->name);
  return names;
}

TEST(LoadedCookies, AHostGetsItsOwnAndItsParentsSharedCookiesInFileOrder) {
  const LoadedCookies cookies(
      {Cookie("aliexpress.com", true, "shared"), Cookie("www.aliexpress.com", false, "www"),
       Cookie("aliexpress.com", false, "parent_only"), Cookie("alicdn.com", true, "cdn"),
       Cookie("WWW.AliExpress.com", true, "upper"), Cookie("com", true, "tld"),
       Cookie("example.com", true, "elsewhere")},
      "test");
  struct Row {
    const char* host;
    std::vector<std::string> want;
  };
  // The www host gets its own two cookies and the shared ones of its parents, but not
  // "parent_only", whose include_subdomains is false. A name that merely ends in the same letters
  // matches only at "com", because lookups start after a dot.
  const Row kRows[] = {
      {"www.aliexpress.com", {"shared", "www", "upper", "tld"}},
      {"WWW.ALIEXPRESS.COM", {"shared", "www", "upper", "tld"}},
      {"aliexpress.com", {"shared", "parent_only", "tld"}},
      {"de.aliexpress.com", {"shared", "tld"}},
      {"ae01.alicdn.com", {"cdn", "tld"}},
      {"notaliexpress.com", {"tld"}},
      {"localhost", {}},
      {"", {}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.host);
    EXPECT_EQ(NamesFor(cookies, row.host), row.want);
  }
}

TEST(LoadedCookies, AHostGetsABoundedNumber) {
  std::vector<FileCookie> many;
  for (int i = 0; i < 100'000; ++i)
    many.push_back(Cookie("aliexpress.com", true, "c" + std::to_string(i)));
  const LoadedCookies cookies(std::move(many), "test");
  // All the cookies belong to the parent domain, so the limit is seen to hold for inherited
  // cookies too.
  const std::vector<std::string> names = NamesFor(cookies, "www.aliexpress.com");
  ASSERT_EQ(names.size(), kMaxCookiesPerHost);
  EXPECT_EQ(names.front(), "c0");
  EXPECT_EQ(names.back(), "c299");
}

TEST(IsUtf8Cookie, EveryFieldCounts) {
  FileCookie cookie = Cookie("aliexpress.com", true, "name");
  EXPECT_TRUE(IsUtf8Cookie(cookie));
  // A well-formed three-byte sequence, so bytes above 0x7F alone do not fail the check.
  cookie.value = "\xE4\xB8\xAD";
  EXPECT_TRUE(IsUtf8Cookie(cookie));
  for (std::string FileCookie::*field :
       {&FileCookie::domain, &FileCookie::path, &FileCookie::name, &FileCookie::value}) {
    // A fresh copy each time leaves one broken field per round; 0xFF never occurs in UTF-8.
    FileCookie broken = cookie;
    broken.*field += "\xFF";
    EXPECT_FALSE(IsUtf8Cookie(broken));
  }
}

}  // namespace
}  // namespace net
