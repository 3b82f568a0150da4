/*
 * Checks the rule that decides whether a URL may be reached under a set of loopback routes, and
 * the text of the lines handed to curl. The refusal cases are rows of one table that share two
 * routes, one bound to a port and one open to any port. Nothing is connected to; only the answers
 * are compared.
 */
#include "net/loopback_routes.h"

#include <gtest/gtest.h>

namespace net {
namespace {

TEST(RouteRefusal, Cases) {
  // Port 0 in the second route stands for any port.
  const std::vector<LoopbackRoute> routes = {{"www.aliexpress.com", 443, 40001},
                                             {"ae01.alicdn.com", 0, 40002}};
  struct Row {
    const char* name;
    const char* base;
    const char* url;
    bool allowed;
  };
  // Plain http without a port means 80, which the route for 443 does not cover. Text before "@" is
  // a user name, so the host in that row is evil.example. "127.1" is a short form of 127.0.0.1.
  const Row kRows[] = {
      {"a routed host on its port", "", "https://www.aliexpress.com/item/1.html", true},
      {"the host in another case", "", "https://WWW.AliExpress.com/x", true},
      {"the port written out", "", "https://www.aliexpress.com:443/x", true},
      {"a routed host on another port", "", "http://www.aliexpress.com/x", false},
      {"a route for any port", "", "http://ae01.alicdn.com:8080/kf/a.jpg", true},
      {"a host no route names", "", "https://de.aliexpress.com/x", false},
      {"a name ending in a routed one", "", "https://evil.www.aliexpress.com/", false},
      {"a user name that looks like the host", "",
       "https://www.aliexpress.com@evil.example/", false},
      {"a loopback address", "", "http://127.0.0.1:8080/", true},
      {"another loopback address", "", "http://127.9.9.9/", true},
      {"a loopback address written short", "", "http://127.1/", true},
      {"a name that starts like one", "", "http://127.0.0.1.evil.example/", false},
      {"an address off this machine", "", "http://10.0.0.1/", false},
      {"localhost is a name like any other", "", "http://localhost/", false},
      {"a relative Location stays on its host", "https://www.aliexpress.com/a/b",
       "../c?d", true},
      {"a Location without a scheme", "https://www.aliexpress.com/a",
       "//de.aliexpress.com/x", false},
      {"a Location to a routed host", "https://de.aliexpress.com/a",
       "https://www.aliexpress.com/b", true},
      {"an address curl cannot read", "", "https://[zz/", false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const std::optional<std::string> refusal = RouteRefusal(routes, row.base, row.url);
    // The refusal's own text is printed when a row that should be allowed is refused.
    EXPECT_EQ(!refusal.has_value(), row.allowed) << refusal.value_or("");
  }
}

TEST(ConnectToLines, OneLinePerRoute) {
  // A route for any port leaves the field between the two colons empty.
  EXPECT_EQ(
      ConnectToLines({{"www.aliexpress.com", 443, 40001}, {"ae01.alicdn.com", 0, 7}}),
      (std::vector<std::string>{"www.aliexpress.com:443:127.0.0.1:40001",
                                "ae01.alicdn.com::127.0.0.1:7"}));
}

}  // namespace
}  // namespace net
