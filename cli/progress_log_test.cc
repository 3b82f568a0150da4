/*
 * Feeds hand-made events and texts to a progress log that writes to a string stream, then checks
 * the characters gathered there. The stream keeps the wiped draws too, so checks on the current
 * state use ends_with, while a find may also match an earlier draw.
 */
#include "cli/progress_log.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "harvest/texts.h"

namespace {

using harvest::ItemOutcome;

TEST(ProgressLog, CountsProductsAndPicturesFromTheEvents) {
  base::MemoryRunLog inner;
  std::ostringstream progress;
  cli::ProgressLog log(inner, &progress);
  log.OnRunStart({.total = 3});
  // A text that looks like a stored picture counts for nothing: only events count.
  log.AppendLog("DownLoading_SKU_ 1 is OK!");
  // Two of the three are stored; the other returns before the counter, so the count stops at 2.
  for (const bool stored : {true, false, true}) {
    harvest::PictureDone picture;
    picture.stored = stored;
    log.OnPicture(picture);
  }
  // Neither product is fully harvested, yet both count as done: the 2 in "2/3" stands for ended
  // products.
  for (const ItemOutcome outcome : {ItemOutcome::kPartial, ItemOutcome::kFailed}) {
    harvest::ItemEnded end;
    end.outcome = outcome;
    log.OnItemEnd(end);
  }
  EXPECT_EQ(log.ProductsDone(), 2u);
  EXPECT_EQ(log.PicturesStored(), 2u);
  EXPECT_EQ(inner.Lines().size(), 1u) << "every text is passed on";
  log.Finish();
  const std::string shown = progress.str();
  // The time is cut after "0:0" so that the last digit of the seconds may vary; it matches up to
  // 0:09.
  EXPECT_NE(shown.find("products 2/3, pictures 2, 0:0"), std::string::npos) << shown;
  EXPECT_EQ(shown.back(), '\n');
}

TEST(ProgressLog, EachTextStartsOnAWipedLineAndTheProgressLineFollowsIt) {
  std::ostringstream shared;  // one terminal shows both streams
  // Writes to the same stream as the progress line, so one string shows the order of both.
  struct Writer : base::RunLog {
    explicit Writer(std::ostream& out) : out(out) {}
    void AppendLog(std::string_view text) override { out << "<" << text << ">\n"; }
    void ClearLog() override {}
    std::ostream& out;
  } writer(shared);
  cli::ProgressLog log(writer, &shared);
  log.OnRunStart({.total = 1});
  log.AppendLog("a");
  const std::string shown = shared.str();
  // The wipe has to come right before the text and the new draw right after its newline. Without
  // the wipe, the text would continue the old progress line.
  EXPECT_NE(shown.find("\r\033[K<a>\nproducts 0/1"), std::string::npos) << shown;
}

TEST(ProgressLog, SaysWhenProductPagesWaitForTheirTurn) {
  base::MemoryRunLog inner;
  std::ostringstream progress;
  cli::ProgressLog log(inner, &progress);
  log.OnRunStart({.total = 2});
  // The host is only a name in the event; nothing is fetched.
  log.OnPageWait({.held_back = 1, .host = "www.aliexpress.com", .wait_ms = 3000});
  EXPECT_TRUE(progress.str().ends_with(
      ", waiting 3 s between pages of www.aliexpress.com (1 held back)"))
      << progress.str();
  log.OnPageWait({.held_back = 0, .host = "www.aliexpress.com", .wait_ms = 3000});
  // The two searches agree only if the word occurs once in the whole stream: the first event drew
  // it and the second draw left it out.
  EXPECT_EQ(progress.str().rfind("waiting"), progress.str().find("waiting"))
      << "the line no longer says so once nothing waits";
}

TEST(ProgressLog, SaysWhenPagesWaitInTheBrowserWindow) {
  base::MemoryRunLog inner;
  std::ostringstream progress;
  cli::ProgressLog log(inner, &progress);
  log.OnRunStart({.total = 2});
  log.OnBrowserWindowWait({.line = 1, .sequence = "1", .wait_ms = 300'000});
  log.OnBrowserWindowWait({.line = 2, .sequence = "2", .wait_ms = 300'000});
  EXPECT_TRUE(progress.str().ends_with(
      ", 2 waiting for the robot check to be passed in the browser window"))
      << progress.str();
  // Each done event takes one page off the count; at zero the clause disappears and the line ends
  // with the time again.
  log.OnBrowserWindowWait({.line = 1, .sequence = "1", .wait_ms = 300'000, .done = true});
  log.OnBrowserWindowWait({.line = 2, .sequence = "2", .wait_ms = 300'000, .done = true});
  EXPECT_TRUE(progress.str().ends_with("0:00")) << progress.str();
  // Events reach the progress stream alone, so the inner log stays empty.
  EXPECT_TRUE(inner.Lines().empty());
}

TEST(ProgressLog, SaysWhenRequestsAreRetried) {
  base::MemoryRunLog inner;
  std::ostringstream progress;
  cli::ProgressLog log(inner, &progress);
  log.OnRunStart({.total = 2});
  log.OnRetry({.line = 1,
               .what = "page",
               .address = "a",
               .attempt = 2,
               .delay_ms = 1000,
               .cause = "status 503"});
  log.OnRetry({.line = 2,
               .what = "picture",
               .address = "b",
               .attempt = 3,
               .delay_ms = 1500,
               .cause = "status 503"});
  EXPECT_TRUE(progress.str().ends_with(
      ", 2 retried (last: picture of line 2, attempt 3 after 1.5 s)"))
      << progress.str();
}

TEST(ProgressLog, WithoutAProgressStreamOnlyTheTextsAreWritten) {
  base::MemoryRunLog inner;
  cli::ProgressLog log(inner, nullptr);
  // With a null stream, events still update the counters, but wiping, drawing and Finish write
  // nothing.
  log.OnRunStart({.total = 1});
  log.AppendLog(harvest::GbkTexts().skip_line);
  log.Finish();
  EXPECT_EQ(inner.Lines(), std::vector<std::string>{harvest::GbkTexts().skip_line});
}

}  // namespace
