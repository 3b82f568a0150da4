/*
 * Runs the log against a string stream. Each text passes through the converter, its CR LF or lone
 * CR comes out as LF, and one LF closes it, so an empty text still takes a line.
 */
#include "cli/stream_run_log.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

TEST(StreamRunLog, WritesEachTextOnItsOwnLines) {
  std::ostringstream out;
  cli::StreamRunLog log(
      out, [](std::string_view text) { return "<" + std::string(text) + ">"; });
  log.AppendLog("a\r\nb");
  log.AppendLog("");
  log.ClearLog();
  log.AppendLog("c\rd");
  EXPECT_EQ(out.str(), "<a\nb>\n<>\n<c\nd>\n");
}

TEST(StreamRunLog, ConcurrentTextsArriveWhole) {
  std::ostringstream out;
  cli::StreamRunLog log(out, nullptr);
  const std::string text(200, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) log.AppendLog(text);
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::istringstream in(out.str());
  int lines = 0;
  // All threads write the same text, so an interleaved append shows as a line of the wrong length.
  for (std::string line; std::getline(in, line); ++lines) ASSERT_EQ(line, text);
  EXPECT_EQ(lines, 8 * 200);
}
