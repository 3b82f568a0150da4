/*
 * Checks how a URL's text is split into host, port and request target, how a redirect's location
 * turns into the next URL, and which error each refused input gives. Most tests walk a table of
 * named rows, so a new case is usually one more row. Successful rows compare all three parts of
 * the result, so an unexpected change in one part shows even when the row is about another.
 * Expected values are written out in full rather than computed, and no connection is opened.
 */
#include "net/page_url.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace net {
namespace {

using base::ErrorCode;

// The rows pin what must stay untouched as much as what is parsed: host case, blanks and a
// malformed "%zz" come back as written. The C++ literal with doubled backslashes is the text
// http:\\h:81\a\b.html, which has to give host h, port 81 and target /a/b.html.
TEST(ParsePageUrl, ReadsHostPortAndTarget) {
  struct Row {
    const char* name;
    const char* url;
    const char* host;
    int port;
    const char* target;
  };
  const Row kRows[] = {
      {"port 80 by default", "http://shop.example/item/1.html", "shop.example", 80,
       "/item/1.html"},
      {"port given", "http://shop.example:8080/a?b=c", "shop.example", 8080, "/a?b=c"},
      {"scheme in any case", "HtTp://Shop.Example/", "Shop.Example", 80, "/"},
      {"no path", "http://shop.example", "shop.example", 80, "/"},
      {"query without path", "http://shop.example?x=1", "shop.example", 80, "/?x=1"},
      {"fragment dropped", "http://h/p?q=1#part", "h", 80, "/p?q=1"},
      {"backslashes count as slashes", "http:\\\\h:81\\a\\b.html", "h", 81, "/a/b.html"},
      {"target kept as written", "http://h/a b/%zz?x=%E4|{}", "h", 80,
       "/a b/%zz?x=%E4|{}"},
      {"another scheme with a port", "gopher://h:7070/x", "h", 7070, "/x"},
      {"empty port means 80", "http://h:/x", "h", 80, "/x"},
      {"\"://\" in the query is no scheme", "http://h/r?to=http://x/y", "h", 80,
       "/r?to=http://x/y"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const base::Result<PageUrl> url = ParsePageUrl(row.url);
    // ASSERT ends the whole test at the first row that fails to parse, because reading host, port
    // and target needs a value. The streamed detail then shows the parser's reason, and the trace
    // names the row.
    ASSERT_TRUE(url.has_value()) << url.error().detail;
    EXPECT_EQ(url->host, row.host);
    EXPECT_EQ(url->port, row.port);
    EXPECT_EQ(url->target, row.target);
  }
}

TEST(ParsePageUrl, Refuses) {
  struct Row {
    const char* name;
    const char* url;
    ErrorCode code;
  };
  // Row pairs mark the borders between the two codes. "HTTPS" stays unsupported even with port
  // 443, though gopher with a port is accepted above; 65536 is the first number past the valid
  // ports. The "://" inside a query must not be taken for a scheme, so that URL counts as having
  // none.
  const Row kRows[] = {
      {"https", "https://shop.example/", ErrorCode::kUnsupported},
      {"https in capitals, with a port", "HTTPS://shop.example:443/",
       ErrorCode::kUnsupported},
      {"no scheme", "shop.example/item/1.html", ErrorCode::kUnsupported},
      {"\"://\" only in the path", "shop.example/r?to=http://x", ErrorCode::kUnsupported},
      {"another scheme without a port", "ftp://h/file", ErrorCode::kUnsupported},
      {"empty host", "http:///path", ErrorCode::kInvalidArgument},
      {"port not a number", "http://h:8x/", ErrorCode::kInvalidArgument},
      {"port out of range", "http://h:65536/", ErrorCode::kInvalidArgument},
      {"user part in the host", "http://user@h/", ErrorCode::kInvalidArgument},
      {"IPv6 literal", "http://[::1]:80/", ErrorCode::kInvalidArgument},
      {"CR in the path", "http://h/p\rX-Injected: yes", ErrorCode::kInvalidArgument},
      {"tab in the query", "http://h/p?a=\t", ErrorCode::kInvalidArgument},
      {"DEL in the fragment", "http://h/p#\x7f", ErrorCode::kInvalidArgument},
      {"empty", "", ErrorCode::kUnsupported},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const base::Result<PageUrl> url = ParsePageUrl(row.url);
    ASSERT_FALSE(url.has_value());
    EXPECT_EQ(url.error().code, row.code);
  }
}

TEST(HostHeader, NamesThePortOnlyWhenNot80) {
  EXPECT_EQ(HostHeader(PageUrl{"shop.example", 80, "/"}), "shop.example");
  EXPECT_EQ(HostHeader(PageUrl{"shop.example", 8080, "/"}), "shop.example:8080");
}

TEST(ResolveLocation, Cases) {
  // The port differs from 80 and the path has two folders and a query, so each row shows what is
  // inherited: a relative location keeps 8080, while "//other/p" falls back to 80.
  const PageUrl current{"h", 8080, "/a/b/c.html?q=1"};
  struct Row {
    const char* name;
    const char* location;
    const char* host;
    int port;
    const char* target;
  };
  // For "../d.html?r=2" the folder /a/b/ loses b, giving /a/d.html?r=2. In "./e/./f/../g" the ".."
  // removes f again, giving /a/b/e/g. Only relative locations are resolved this way: "/x/../y?z"
  // keeps its dots. "?p=3" replaces the old query, whereas an empty location keeps q=1.
  const Row kRows[] = {
      {"absolute path kept as written", "/x/../y?z", "h", 8080, "/x/../y?z"},
      {"relative to the folder", "d.html", "h", 8080, "/a/b/d.html"},
      {"dot-dot climbs a folder", "../d.html?r=2", "h", 8080, "/a/d.html?r=2"},
      {"dot-dot never above the root", "../../../../d", "h", 8080, "/d"},
      {"dot segments inside", "./e/./f/../g", "h", 8080, "/a/b/e/g"},
      {"trailing dot-dot leaves a folder", "e/..", "h", 8080, "/a/b/"},
      {"query only", "?p=3", "h", 8080, "/a/b/c.html?p=3"},
      {"empty stays on the page", "", "h", 8080, "/a/b/c.html?q=1"},
      {"fragment dropped", "d#top", "h", 8080, "/a/b/d"},
      {"backslashes count as slashes", "..\\d\\e", "h", 8080, "/a/d/e"},
      {"full URL to another host", "http://other:81/p", "other", 81, "/p"},
      {"full URL without port", "HTTP://other/p", "other", 80, "/p"},
      {"scheme-relative", "//other/p", "other", 80, "/p"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const base::Result<PageUrl> next = ResolveLocation(current, row.location);
    ASSERT_TRUE(next.has_value()) << next.error().detail;
    EXPECT_EQ(next->host, row.host);
    EXPECT_EQ(next->port, row.port);
    EXPECT_EQ(next->target, row.target);
  }
}

TEST(ResolveLocation, RefusesControlBytes) {
  struct Row {
    const char* name;
    // A string_view with an explicit length is needed for the NUL row: built from a plain literal,
    // "d\0e" would end at the NUL and the control byte would never reach the function.
    std::string_view location;
    std::string detail;
  };
  // Offsets count from 0 in the location as given, so the CR after the 14 bytes of
  // "/p/ok/injected" is at offset 14. In "//h\x1b/p" the slash also ends the hex escape; a hex
  // digit there would become part of it.
  const Row kRows[] = {
      {"bare CR in a path", "/p/ok/injected\rX-Injected: yes",
       "a Location holding the control byte 0x0d at offset 14"},
      {"LF in a full URL", "http://h/a\nb",
       "a Location holding the control byte 0x0a at offset 10"},
      {"NUL in a relative path", std::string_view("d\0e", 3),
       "a Location holding the control byte 0x00 at offset 1"},
      {"DEL in the fragment", "/d#\x7f",
       "a Location holding the control byte 0x7f at offset 3"},
      {"ESC in a scheme-relative host", "//h\x1b/p",
       "a Location holding the control byte 0x1b at offset 3"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const base::Result<PageUrl> next =
        ResolveLocation(PageUrl{"h", 80, "/a/b"}, row.location);
    ASSERT_FALSE(next.has_value());
    EXPECT_EQ(next.error().code, ErrorCode::kInvalidArgument);
    EXPECT_EQ(next.error().detail, row.detail);
  }
}

// A redirect from http to https must surface as unsupported, not as a malformed location, so
// callers can tell the two apart.
TEST(ResolveLocation, HttpsFails) {
  const base::Result<PageUrl> next =
      ResolveLocation(PageUrl{"h", 80, "/"}, "https://h/secure");
  ASSERT_FALSE(next.has_value());
  EXPECT_EQ(next.error().code, ErrorCode::kUnsupported);
}

}  // namespace
}  // namespace net
