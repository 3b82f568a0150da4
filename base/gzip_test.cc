/*
 * Checks the frame of Gzip's output, its header and trailer, without unpacking it.
 */
#include "base/gzip.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Gzip, AGzipMemberThatShrinksRepeats) {
  const std::string page(100'000, 'a');
  const std::string packed = base::Gzip(page).value();
  ASSERT_GE(packed.size(), 18u);
  EXPECT_EQ(packed.substr(0, 3), "\x1F\x8B\x08") << "gzip magic and deflate";
  EXPECT_LT(packed.size(), 1'000u);
  // The trailer: the input's size modulo 2^32, little-endian.
  const std::string size = packed.substr(packed.size() - 4);
  // 100,000 is 0x000186A0, lowest byte first; the length 4 keeps the final zero byte in the
  // string.
  EXPECT_EQ(size, std::string("\xA0\x86\x01\x00", 4));
  EXPECT_EQ(base::Gzip("").value().substr(0, 2), "\x1F\x8B");
}

}  // namespace
