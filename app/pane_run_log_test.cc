#include "app/spin_until_for_test.h"
#include "app/pane_run_log.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QStringList>
#include <QTextCursor>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace app {
namespace {

// An empty pane gives a list of one empty string, not an empty list.
QStringList PaneLines(const QPlainTextEdit& pane) {
  return pane.toPlainText().split(u'\n');
}

TEST(PaneRunLog, OnTheWindowThreadAppendsLinesDirectly) {
  struct Row {
    const char* name;
    std::vector<std::string> texts;
    QStringList want;
    PaneRunLog::Encoding encoding = PaneRunLog::Encoding::kUtf8;
  };
  const Row kRows[] = {
      {"the first line of an empty pane has no blank above it", {"a"}, {"a"}},
      {"each text is a line of its own", {"a", "b", ""}, {"a", "b", ""}},
      {"CR LF inside a text makes two lines, no blank between",
       {"*****\r\n==> 解析完第 1 条"},
       {"*****", QString::fromUtf8("==> 解析完第 1 条")}},
      {"Chinese and a path are shown as they are",
       {"无效网址，跳过！", "页面已保存到：/home/卖家/图片/Velmar/images/1.html.gz"},
       {QString::fromUtf8("无效网址，跳过！"),
        QString::fromUtf8("页面已保存到：/home/卖家/图片/Velmar/images/1.html.gz")}},
      {"a legacy run's GBK is shown as Chinese",
       {"\xCE\xDE\xD0\xA7\xCD\xF8\xD6\xB7\xA3\xAC\xCC\xF8\xB9\xFD\xA3\xA1"},
       {QString::fromUtf8("无效网址，跳过！")},
       PaneRunLog::Encoding::kGbk},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    QPlainTextEdit pane;
    PaneRunLog log(&pane, PaneRunLog::Handover::kWaits, row.encoding);
    for (const std::string& text : row.texts) log.AppendLog(text);
    EXPECT_EQ(PaneLines(pane), row.want);
  }
}

TEST(PaneRunLog, ClearEmptiesAndTheCaretFollowsTheLastLine) {
  QPlainTextEdit pane;
  pane.setPlainText("instructions\nsecond line");
  PaneRunLog log(&pane);
  log.ClearLog();
  EXPECT_EQ(pane.toPlainText(), "");
  log.AppendLog("first");
  log.AppendLog("second");
  EXPECT_EQ(pane.toPlainText(), "first\nsecond");
  // The caret must stand at 12: five characters, the line break and six more.
  EXPECT_EQ(pane.textCursor().position(), pane.toPlainText().size());
}

TEST(PaneRunLog, AWorkerWaitsUntilItsLineIsInThePane) {
  QPlainTextEdit pane;
  PaneRunLog log(&pane);
  std::atomic<bool> returned = false;
  std::thread worker([&] {
    log.AppendLog("from a worker");
    returned = true;
  });
  // Without the window thread's event loop the line cannot reach the pane, so the
  // worker must still be waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(returned);
  EXPECT_EQ(pane.toPlainText(), "");
  // Spinning runs the posted append, which releases the worker. Joining before this would
  // deadlock, each thread waiting for the other.
  EXPECT_TRUE(SpinUntil([&] { return returned.load(); }));
  EXPECT_EQ(pane.toPlainText(), "from a worker");
  worker.join();
}

TEST(PaneRunLog, AQueuedLogNeverHoldsAWorkerBack) {
  QPlainTextEdit pane;
  PaneRunLog log(&pane, PaneRunLog::Handover::kQueued);
  // The window thread runs no event loop while the worker writes: a worker that
  // waited for it would never return, and join() would hang.
  std::thread worker([&] {
    for (int i = 0; i < 1000; ++i) log.AppendLog("line " + std::to_string(i));
  });
  worker.join();
  EXPECT_EQ(pane.toPlainText(), "");
  // Appending here flushes the queue first, so the pane gets the 1000 gathered lines and then this
  // one, without the event loop turning.
  log.AppendLog("on the window thread");
  const QStringList lines = PaneLines(pane);
  ASSERT_EQ(lines.size(), 1001) << "the window thread's line comes after the queued ones";
  EXPECT_EQ(lines.front(), "line 0");
  EXPECT_EQ(lines[999], "line 999");
  EXPECT_EQ(lines.back(), "on the window thread");
  // The flush posted with the worker's first line is still pending; it runs now and must find the
  // queue empty.
  QCoreApplication::processEvents();
  EXPECT_EQ(PaneLines(pane).size(), 1001) << "nothing twice";
}

TEST(PaneRunLog, LinesOfSeveralWorkersArriveWholeAndOnce) {
  for (const PaneRunLog::Handover handover :
       {PaneRunLog::Handover::kWaits, PaneRunLog::Handover::kQueued}) {
    SCOPED_TRACE(handover == PaneRunLog::Handover::kWaits ? "waits" : "queued");
    QPlainTextEdit pane;
    PaneRunLog log(&pane, handover);
    constexpr int kWorkers = 4;
    constexpr int kLines = 50;
    std::atomic<int> finished = 0;
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
      workers.emplace_back([&, w] {
        for (int i = 0; i < kLines; ++i) {
          log.AppendLog("worker " + std::to_string(w) + " line " + std::to_string(i) +
                        "\r\nsecond half " + std::to_string(w) + "/" + std::to_string(i));
        }
        ++finished;
      });
    }
    // The waiting workers finish only while this thread handles events, so it spins before it
    // joins them.
    EXPECT_TRUE(SpinUntil([&] { return finished.load() == kWorkers; }));
    for (std::thread& worker : workers) worker.join();
    // For the queued log, finished workers prove only that their lines were queued. The target is
    // 400 lines: 4 workers, 50 texts each, two lines per text.
    EXPECT_TRUE(
        SpinUntil([&] { return PaneLines(pane).size() >= 2 * kWorkers * kLines; }));

    const QStringList lines = PaneLines(pane);
    ASSERT_EQ(lines.size(), 2 * kWorkers * kLines);
    std::vector<int> next(kWorkers, 0);
    // Steps by two: workers may interleave, but the two halves of one text must stay neighbours.
    for (qsizetype at = 0; at < lines.size(); at += 2) {
      int w = 0;
      int i = 0;
      ASSERT_EQ(std::sscanf(lines[at].toUtf8().constData(), "worker %d line %d", &w, &i),
                2)
          << lines[at].toStdString();
      // The range is asserted before the number is used as an index into the counters.
      ASSERT_GE(w, 0);
      ASSERT_LT(w, kWorkers);
      EXPECT_EQ(i, next[w]++) << "each worker's lines in the order it wrote them";
      EXPECT_EQ(lines[at + 1], QString("second half %1/%2").arg(w).arg(i)) << "whole";
    }
    EXPECT_EQ(next, std::vector<int>(kWorkers, kLines));
  }
}

TEST(PaneRunLog, TextsAfterThePaneHasGoneAreDropped) {
  auto pane = std::make_unique<QPlainTextEdit>();
  PaneRunLog log(pane.get());
  pane.reset();
  log.AppendLog("on the window thread");
  std::atomic<bool> returned = false;
  // A worker still posts its call and waits for it when the pane is gone, so the event loop must
  // turn to let it return.
  std::thread worker([&] {
    log.AppendLog("from a worker");
    returned = true;
  });
  EXPECT_TRUE(SpinUntil([&] { return returned.load(); }));
  worker.join();
  log.ClearLog();
}

}  // namespace
}  // namespace app
