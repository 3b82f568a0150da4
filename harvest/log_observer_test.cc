#include "harvest/log_observer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/run_log.h"

namespace {

using harvest::Reading;

// The start line shows the item id's first 30 bytes: the legacy reading's log counts
// GBK bytes and is GBK, as it always was; today's counts UTF-8 bytes and never cuts a
// character in two.
TEST(LogObserver, TheStartLineCutsTheItemIdInTheLogsOwnEncoding) {
  struct Row {
    const char* name;
    Reading reading;
    std::string item_id;
    std::string want;  // the line
  };
  const std::string asterisks(37, '*');
  const Row kRows[] = {
      {"today's reading: a short id as it is", Reading::kCurrent, "图片",
       asterisks + "\r\n==> 开始解析第7条 - 图片 ……"},
      {"today's reading: 32 bytes of emoji keep 7 whole ones", Reading::kCurrent,
       "🙂🙂🙂🙂🙂🙂🙂🙂",
       asterisks + "\r\n==> 开始解析第7条 - 🙂🙂🙂🙂🙂🙂🙂 ……"},
      {"the legacy reading: GBK, 15 of 16 two-byte characters", Reading::kLegacy,
       "图片图片图片图片图片图片图片图片",
       asterisks +
           "\r\n==> \xBF\xAA\xCA\xBC\xBD\xE2\xCE\xF6\xB5\xDA"
           "7\xCC\xF5 - " +
           "\xCD\xBC\xC6\xAC\xCD\xBC\xC6\xAC\xCD\xBC\xC6\xAC\xCD\xBC\xC6\xAC\xCD\xBC\xC6"
           "\xAC"
           "\xCD\xBC\xC6\xAC\xCD\xBC\xC6\xAC\xCD\xBC \xA1\xAD\xA1\xAD"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    auto log = std::make_shared<base::MemoryRunLog>();
    harvest::LogObserver observer(log, row.reading);
    observer.OnItemRead(
        harvest::ItemRead{.line = 7, .sequence = "7", .item_id = row.item_id});
    ASSERT_EQ(log->Lines().size(), 1u);
    EXPECT_EQ(log->Lines()[0], row.want);
  }
}

}  // namespace
