#include "cli/progress_log.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "harvest/texts.h"

TEST(ProgressLog, CountsProductsAndPicturesFromTheTexts) {
  base::MemoryRunLog inner;
  std::ostringstream progress;
  cli::ProgressLog log(inner, &progress);
  log.SetTotal(3);
  const harvest::Texts& texts = harvest::GbkTexts();
  const std::string stars = std::string(harvest::kAsterisks) + "\r\n";
  log.AppendLog(texts.preparing);
  log.AppendLog(stars + texts.start_intro + "1" + texts.start_middle + "a" +
                texts.start_outro);
  log.AppendLog("DownLoading_SKU_ 1 is OK!");
  log.AppendLog("DownLoading_Main_ 3 is OK!");
  log.AppendLog(stars + texts.end_intro + "1" + texts.end_middle + "3");
  log.AppendLog(texts.skip_line);
  EXPECT_EQ(log.ProductsDone(), 2u);
  EXPECT_EQ(log.PicturesStored(), 2u);
  EXPECT_EQ(inner.Lines().size(), 6u) << "every text is passed on";
  log.Finish();
  const std::string shown = progress.str();
  EXPECT_NE(shown.find("products 2/3, pictures 2, 0:0"), std::string::npos) << shown;
  EXPECT_EQ(shown.back(), '\n');
}

TEST(ProgressLog, TotalSetAfterTheRunHasEndedIsShownLast) {
  base::MemoryRunLog inner;
  std::ostringstream progress;
  cli::ProgressLog log(inner, &progress);
  log.AppendLog(harvest::GbkTexts().preparing);
  log.AppendLog(harvest::GbkTexts().skip_line);
  log.SetTotal(1);
  log.Finish();
  const std::string shown = progress.str();
  const std::size_t last_line = shown.rfind('\r');
  ASSERT_NE(last_line, std::string::npos) << shown;
  EXPECT_TRUE(shown.substr(last_line).starts_with("\r\033[Kproducts 1/1, pictures 0, "))
      << shown;
}
