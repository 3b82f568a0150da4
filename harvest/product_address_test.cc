/*
 * Runs the address reader and the host cutter over tables of named rows, each row pinning one
 * accepted or refused shape. The inputs are literals, so no network or files are involved. A
 * reader row either states both fields of the expected result or holds nullopt for a refusal,
 * while a host row expects an empty string where no host can be cut out.
 */
#include "harvest/product_address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace {

TEST(ReadProductAddress, Cases) {
  struct Row {
    const char* name;
    std::string_view line;
    // Set both or neither: the loop compares presence through `address` alone and then
    // dereferences `item_id` too.
    std::optional<std::string_view> address, item_id;
  };
  // Accepted shapes come first, then the refusals. The row with blanks around the line expects the
  // leading space and tab and the trailing carriage return to be gone from the address, while the
  // upper-case scheme must come back as written.
  const Row kRows[] = {
      {"with a query, as copied from search results",
       "https://www.aliexpress.com/item/1005006180026951.html?spm=a2g0o.productlist.main."
       "1.3b1c&algo_pvid=x&gatewayAdapt=glo2usa",
       "https://www.aliexpress.com/item/1005006180026951.html", "1005006180026951"},
      {"with a fragment",
       "https://de.aliexpress.com/item/32953067218.html#nav-specification",
       "https://de.aliexpress.com/item/32953067218.html", "32953067218"},
      {"with a query and a fragment",
       "https://ja.aliexpress.com/item/3256803382674519.html?gatewayAdapt=glo2jpn#nav",
       "https://ja.aliexpress.com/item/3256803382674519.html", "3256803382674519"},
      {"mobile host, plain", "https://m.aliexpress.com/item/1005006180026951.html",
       "https://m.aliexpress.com/item/1005006180026951.html", "1005006180026951"},
      {"aliexpress.us, http, upper-case scheme",
       "HTTP://aliexpress.us/item/32953067218.html",
       "HTTP://aliexpress.us/item/32953067218.html", "32953067218"},
      {"a host with a port, blanks around the line",
       " \thttp://127.0.0.1:8080/item/7.html\r", "http://127.0.0.1:8080/item/7.html",
       "7"},
      {"an empty query", "https://www.aliexpress.com/item/123.html?",
       "https://www.aliexpress.com/item/123.html", "123"},
      {"the older form with a title slug",
       "https://www.aliexpress.com/item/Cable/123.html", std::nullopt, std::nullopt},
      {"the store form", "https://www.aliexpress.com/store/product/x/1_123.html",
       std::nullopt, std::nullopt},
      {".htm", "https://www.aliexpress.com/item/123.htm", std::nullopt, std::nullopt},
      {"a letter among the digits", "https://www.aliexpress.com/item/12a3.html",
       std::nullopt, std::nullopt},
      {"no digits", "https://www.aliexpress.com/item/.html", std::nullopt, std::nullopt},
      {"more path behind", "https://www.aliexpress.com/item/123.html/reviews",
       std::nullopt, std::nullopt},
      {"item not the first segment", "https://www.aliexpress.com/x/item/123.html",
       std::nullopt, std::nullopt},
      {"no host", "https:///item/123.html", std::nullopt, std::nullopt},
      {"another scheme", "ftp://www.aliexpress.com/item/123.html", std::nullopt,
       std::nullopt},
      {"no scheme", "www.aliexpress.com/item/123.html", std::nullopt, std::nullopt},
      {"a blank inside", "https://www.aliexpress.com/item/123.html x", std::nullopt,
       std::nullopt},
      {"a name in front", "shop=https://www.aliexpress.com/item/123.html", std::nullopt,
       std::nullopt},
      {"empty", "", std::nullopt, std::nullopt},
  };
  for (const Row& row : kRows) {
    // Adds the row's name to a failure message, since the assertions below are the same source
    // lines for every row.
    SCOPED_TRACE(row.name);
    const std::optional<harvest::ProductAddress> read =
        harvest::ReadProductAddress(row.line);
    // ASSERT rather than EXPECT: going on after a mismatch would dereference an empty optional
    // below. It leaves the whole test, so the rows after a failing one do not run.
    ASSERT_EQ(read.has_value(), row.address.has_value());
    // A row that expects a refusal, and got one, has no fields to compare.
    if (!read) continue;
    EXPECT_EQ(read->address, *row.address);
    EXPECT_EQ(read->item_id, *row.item_id);
  }
}

TEST(AddressHost, Cases) {
  struct Row {
    const char* name;
    std::string_view address, want;
  };
  // In the IPv6 row a cut at the first colon would leave only "[", so the closing bracket has to
  // decide. In the last row the text behind "://" starts with "/", which leaves an empty authority
  // and so an empty host.
  const Row kRows[] = {
      {"plain", "https://www.aliexpress.com/item/1.html", "www.aliexpress.com"},
      {"port and case kept out and in", "http://Demo.Example:8080/x", "Demo.Example"},
      {"user information dropped", "https://user:pw@h.example/", "h.example"},
      {"query right behind the host", "https://h.example?x=1", "h.example"},
      {"IPv6 literal", "http://[::1]:8080/x", "[::1]"},
      {"no scheme", "www.aliexpress.com/item/1.html", ""},
      {"no host", "https:///item/1.html", ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // EXPECT lets the remaining rows run after a failure; nothing after it depends on this result.
    EXPECT_EQ(harvest::AddressHost(row.address), row.want);
  }
}

}  // namespace
