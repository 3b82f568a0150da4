#include "net/download_body.h"

#include <gtest/gtest.h>

#include <string>

namespace net {
namespace {

TEST(DownloadBody, HoldsWithinTheBoundAndGivesItBack) {
  BodyMemory memory(256 << 10);
  {
    DownloadBody first(memory), second(memory);
    ASSERT_TRUE(first.Append(std::string(100 << 10, 'a')));
    EXPECT_GE(memory.held(), 100u << 10);
    // The second finds too little room left: it holds nothing and may spill.
    EXPECT_FALSE(second.Append(std::string(200 << 10, 'b')));
    EXPECT_EQ(second.size(), 0u);
    const std::string spilled = second.Spill();
    EXPECT_TRUE(spilled.empty());
    EXPECT_TRUE(second.spilled());

    const std::string taken = first.Take();
    EXPECT_EQ(taken, std::string(100 << 10, 'a'));
    EXPECT_EQ(memory.held(), 0u);
    EXPECT_FALSE(first.spilled());

    // A new attempt starts empty and in memory again.
    second.Restart();
    EXPECT_FALSE(second.spilled());
    ASSERT_TRUE(second.Append("x"));
    ASSERT_TRUE(second.Append("y"));
    EXPECT_EQ(second.size(), 2u);
  }
  EXPECT_EQ(memory.held(), 0u);
}

TEST(DownloadBody, SpillHandsOverWhatItHeld) {
  BodyMemory memory(128 << 10);
  DownloadBody body(memory);
  ASSERT_TRUE(body.Append(std::string(70 << 10, 'a')));
  // Doubling the room would pass the bound.
  EXPECT_FALSE(body.Append(std::string(70 << 10, 'b')));
  EXPECT_EQ(body.Spill(), std::string(70 << 10, 'a'));
  EXPECT_TRUE(body.spilled());
  EXPECT_EQ(memory.held(), 0u);
  EXPECT_TRUE(body.Take().empty());
}

}  // namespace
}  // namespace net
