/*
 * Drives CookieJar through its two public calls, Store and HeaderFor, and judges it by the header
 * text alone. The table in Matching checks one stored value against one request per row. The other
 * tests build up a jar over several calls, to check replacing, removing, ordering and the limits
 * on the number of cookies and on the header's length.
 */
#include "net/cookie_jar.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace net {
namespace {

using namespace std::string_view_literals;

TEST(CookieJar, EmptyStoreGivesNoHeader) {
  const CookieJar jar;
  EXPECT_EQ(jar.HeaderFor("h", "/"), "");
}

TEST(CookieJar, Matching) {
  struct Row {
    const char* name;
    std::string_view set_cookie;
    const char* set_host;
    const char* set_path;
    const char* host;
    const char* path;
    const char* want;
  };
  // `set_host` and `set_path` describe the response, `host` and `path` the later request; an empty
  // `want` means no cookie is sent. The NUL row needs its sv literal: a view made from a plain
  // char pointer would end at "a", and the row would pass for want of an '=' instead.
  const Row kRows[] = {
      {"host-only cookie on its host", "a=1", "shop.example", "/", "shop.example", "/x",
       "a=1"},
      {"host compared without case", "a=1", "Shop.Example", "/", "shop.EXAMPLE", "/",
       "a=1"},
      {"host-only cookie not on a subdomain", "a=1", "shop.example", "/",
       "m.shop.example", "/", ""},
      {"domain cookie on a subdomain", "a=1; Domain=.shop.example", "www.shop.example",
       "/", "m.shop.example", "/", "a=1"},
      {"domain cookie not on a look-alike", "a=1; Domain=shop.example", "shop.example",
       "/", "badshop.example", "/", ""},
      {"foreign domain ignored", "a=1; Domain=other.example", "shop.example", "/",
       "other.example", "/", ""},
      {"default path is the request folder", "a=1", "h", "/dir/page.html", "h", "/dir/x",
       "a=1"},
      {"default path excludes other folders", "a=1", "h", "/dir/page.html", "h", "/other",
       ""},
      {"path prefix must end at a slash", "a=1; Path=/dir", "h", "/", "h", "/directory",
       ""},
      {"path prefix at a slash", "a=1; Path=/dir", "h", "/", "h", "/dir/x", "a=1"},
      {"value trimmed, attributes ignored", " a = 1 ; HttpOnly; Secure", "h", "/", "h",
       "/", "a=1"},
      {"no name ignored", "=1", "h", "/", "h", "/", ""},
      {"no equals sign ignored", "flag", "h", "/", "h", "/", ""},
      {"max-age zero removes", "a=1; Max-Age=0", "h", "/", "h", "/", ""},
      {"expires in the past removes", "a=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT", "h",
       "/", "h", "/", ""},
      {"old expires form in the past removes",
       "a=1; expires=Thursday, 01-Jan-70 00:00:01 GMT", "h", "/", "h", "/", ""},
      {"expires in the future keeps", "a=1; Expires=Fri, 31 Dec 2100 23:59:59 GMT", "h",
       "/", "h", "/", "a=1"},
      {"an expires hour of many digits is no date: the cookie stays",
       "a=1; Expires=Thu, 01 Jan 1970 4294967296:00:00 GMT", "h", "/", "h", "/", "a=1"},
      {"a CR in the value drops the cookie", "a=1\rX-Injected: yes", "h", "/", "h", "/",
       ""},
      {"a NUL in the name drops the cookie", "a\0b=1"sv, "h", "/", "h", "/", ""},
      {"DEL in the value drops the cookie", "a=1\x7f", "h", "/", "h", "/", ""},
      {"a tab inside the value drops the cookie", "a=1\t2", "h", "/", "h", "/", ""},
      {"a control byte in an attribute drops the cookie", "a=1; Path=/\r", "h", "/", "h",
       "/", ""},
      {"tabs around the parts are trimmed", "a\t=\t1\t;\tPath=/", "h", "/", "h", "/",
       "a=1"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // A new jar for each row, so no cookie carries over into the next.
    CookieJar jar;
    jar.Store(row.set_cookie, row.set_host, row.set_path);
    EXPECT_EQ(jar.HeaderFor(row.host, row.path), row.want);
  }
}

TEST(CookieJar, ReplacesRemovesAndOrders) {
  CookieJar jar;
  jar.Store("a=1", "h", "/");
  jar.Store("b=2", "h", "/");
  jar.Store("deep=3; Path=/x/y", "h", "/");
  jar.Store("a=changed", "h", "/");
  // `deep` leads for its longer path although it was stored third, and the changed `a` keeps its
  // place before `b`.
  EXPECT_EQ(jar.HeaderFor("h", "/x/y/z"), "deep=3; a=changed; b=2");
  // Removal goes by name, domain and path; the value "gone" plays no part.
  jar.Store("b=gone; Max-Age=-1", "h", "/");
  EXPECT_EQ(jar.HeaderFor("h", "/x/y/z"), "deep=3; a=changed");
}

TEST(CookieJar, KeepsAtMost200Cookies) {
  CookieJar jar;
  // c0 to c199 fill the jar, and c200 to c299 are turned away.
  for (int i = 0; i < 300; ++i) jar.Store("c" + std::to_string(i) + "=v", "h", "/");
  // The 200 cookies make 1488 bytes, far below kMaxHeaderBytes, so c200 can be absent only because
  // of the limit on their number.
  const std::string header = jar.HeaderFor("h", "/");
  EXPECT_NE(header.find("c199=v"), std::string::npos);
  EXPECT_EQ(header.find("c200=v"), std::string::npos);
  jar.Store("c0=changed", "h", "/");
  jar.Store("c1=v; Max-Age=0", "h", "/");
  jar.Store("late=v", "h", "/");
  // 27 is the length of the expected text. It shows c0 replaced in its old place although the jar
  // was full, and c1 gone.
  EXPECT_EQ(jar.HeaderFor("h", "/").substr(0, 27), "c0=changed; c2=v; c3=v; c4=");
  EXPECT_NE(jar.HeaderFor("h", "/").find("; late=v"), std::string::npos)
      << "a removal makes room";
}

TEST(CookieJar, CookieHeaderStaysWithin8KiB) {
  CookieJar jar;
  const std::string big(3000, 'x');
  jar.Store("a=" + big, "h", "/");
  jar.Store("b=" + big, "h", "/");
  jar.Store("c=" + big, "h", "/");  // would make it 9006 bytes
  jar.Store("d=1", "h", "/");
  jar.Store("huge=" + std::string(9000, 'y'), "h", "/");
  // `a` and `b` take 3002 + 2 + 3002 = 6006 bytes. `c` would go past 8192 and is left out, yet `d`
  // after it still fits, at 6011. `huge` is too long even for an empty header.
  EXPECT_EQ(jar.HeaderFor("h", "/"), "a=" + big + "; b=" + big + "; d=1");
}

}  // namespace
}  // namespace net
