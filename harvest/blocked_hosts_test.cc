#include "harvest/blocked_hosts.h"

#include <gtest/gtest.h>

// Host names are only compared as text here; nothing is looked up or fetched.
TEST(BlockedHosts, HoldsBackLaterLinesOnTheBlockedHostOnly) {
  harvest::BlockedHosts hosts;
  EXPECT_FALSE(hosts.HoldsBack("www.aliexpress.com", 2));
  hosts.Record("WWW.AliExpress.com", 5);
  EXPECT_TRUE(hosts.HoldsBack("www.aliexpress.com", 6)) << "case of the name ignored";
  EXPECT_FALSE(hosts.HoldsBack("www.aliexpress.com", 5)) << "the blocked line itself";
  EXPECT_FALSE(hosts.HoldsBack("www.aliexpress.com", 4))
      << "a line before the block was started before it";
  EXPECT_FALSE(hosts.HoldsBack("de.aliexpress.com", 9)) << "another host";

  hosts.Record("www.aliexpress.com", 3);  // an earlier line blocked later on
  EXPECT_TRUE(hosts.HoldsBack("www.aliexpress.com", 4));
  hosts.Record("www.aliexpress.com", 8);  // a later one does not move the first
  EXPECT_TRUE(hosts.HoldsBack("www.aliexpress.com", 4));

  hosts.Record("", 1);
  EXPECT_FALSE(hosts.HoldsBack("", 2)) << "a line without host is never held back";
}
