/*
 * Checks that a text with a line break inside stays one entry, and that clearing empties the log.
 */
#include "base/run_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(MemoryRunLog, KeepsTextsWholeAndClears) {
  base::MemoryRunLog log;
  log.AppendLog("a\r\nb");
  log.AppendLog("c");
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"a\r\nb", "c"}));
  log.ClearLog();
  EXPECT_TRUE(log.Lines().empty());
}
