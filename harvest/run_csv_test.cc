#include "harvest/run_csv.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/system_path.h"
#include "harvest/prepare_items.h"
#include "tests/fixtures/temp_folder.h"

namespace fs = std::filesystem;

namespace {

TEST(RunCsv, OneRowPerJobLineInListOrder) {
  const testing_support::TempFolder root_folder("run_csv_");
  const fs::path root = root_folder.path();
  fs::create_directories(root / "201");
  const base::SystemPath folder = base::SystemPath::FromFs(root) + "/";
  // Line 5 repeats line 1: it is no product of the run, and line 2, blank, gets no row.
  harvest::RunCsv csv({"http://a/item/201.html", "", "http://a/item/202.html",
                       "http://a/item/203.html", "http://a/item/201.html"},
                      {0, 2, 3}, folder, "20261219T161336Z", "shopee");
  // Items end in any order.
  csv.OnItemStart({.line = 3, .address = "http://a/item/202.html", .item_id = "202"});
  harvest::ItemEnded partial;
  partial.line = 3;
  partial.item_id = "202";
  partial.outcome = harvest::ItemOutcome::kPartial;
  partial.main = 1;
  partial.failed = 2;
  partial.error = "2 pictures failed";
  partial.cause_code = {base::Cause::kHttpStatus, 404};
  partial.title = "=cmd, \"the\" best";
  csv.OnItemEnd(partial);
  csv.OnItemStart({.line = 1, .address = "http://a/item/201.html", .item_id = "201"});
  harvest::ItemEnded harvested;
  harvested.line = 1;
  harvested.item_id = "201";
  harvested.sku = 2;
  harvested.main = 3;
  harvested.desc = 4;
  harvested.title = "\xE6\x9D\xAF\xE5\xAD\x90";  // UTF-8 "杯子"
  harvested.low_resolution = {"[A]Main_002.jpg", "[B]SKU_001.jpg"};
  harvested.video_url = "https://v.example/1.mp4";
  // The second value's picture was not stored: it names no file.
  harvested.variants = {{"颜色", "红色", "https://p.example/1.jpg", "[B]SKU_001.jpg"},
                        {"颜色", "Blue, navy", "https://p.example/2.jpg", ""}};
  csv.OnItemEnd(harvested);
  const std::string want =
      "\xEF\xBB\xBFline,address,item id,title,outcome,sku,main,desc,failed "
      "pictures,folder,"
      "cause,cause code,preset,low resolution,video,variants\r\n"
      "1,http://a/item/201.html,201,\xE6\x9D\xAF\xE5\xAD\x90,harvested,2,3,4,0," +
      folder.ToUtf8() +
      "201,,,shopee,[A]Main_002.jpg [B]SKU_001.jpg,https://v.example/1.mp4,"
      "\"红色=[B]SKU_001.jpg; Blue, navy=\"\r\n" +
      "3,http://a/item/202.html,202,\"'=cmd, \"\"the\"\" best\",partial,0,1,0,2,,"
      "网站返回 HTTP 404（找不到这个地址，请检查网址）,http-404,shopee,,,\r\n"
      "4,http://a/item/203.html,,,not-run,0,0,0,0,,,,shopee,,,\r\n"
      "5,,,,,,,,,,,,,,,\r\n";
  EXPECT_EQ(csv.Text(), want);

  const base::Result<base::SystemPath> path = csv.Write();
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(*path, folder + "velmar-run-20261219T161336Z.csv");
  {
    // Closed before the folder goes: Windows removes no open file.
    std::ifstream in(path->fs(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), want);
  }
  // A second run in the same second keeps the first one's file.
  harvest::RunCsv next({}, {}, folder, "20261219T161336Z");
  EXPECT_EQ(next.Write().value(), folder + "velmar-run-20261219T161336Z-2.csv");
  fs::remove_all(root);
}

TEST(RunCsv, FieldsThatNeedQuotingOrEscaping) {
  struct Row {
    const char* field;
    const char* want;
  };
  const Row kRows[] = {
      {"plain", "plain"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"=1+1", "'=1+1"},
      {"+1", "'+1"},
      {"-1", "'-1"},
      {"@x", "'@x"},
      {"\r=1+1", "\"'\r=1+1\""},
      {"\t=1+1", "\"'\t=1+1\""},
      {"a;b", "\"a;b\""},
      {"a\tb", "\"a\tb\""},
      {"", ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.field);
    EXPECT_EQ(harvest::CsvField(row.field), row.want);
  }
}

// A stopped run's rows for the products it never started give the address the run
// read from the line: a seller's address with its query (whose "=" once made the query's
// first value the address) and a classic line alike.
TEST(RunCsv, ProductsNeverStartedShowTheAddressTheRunRead) {
  const testing_support::TempFolder root_folder("run_csv_not_run_");
  const fs::path root = root_folder.path();
  const harvest::UrlList lines = {
      "https://www.aliexpress.com/item/1005006180026951.html?spm=a2g0o.main.1&algo=x#nav",
      "http://a/item/abc/1.htm"};
  harvest::RunCsv csv(lines, {0, 1}, base::SystemPath::FromFs(root) + "/",
                      "20261219T161336Z");
  csv.SetItems(harvest::PrepareItems(lines, base::SystemPath::FromFs(root) + "/",
                                     harvest::HarvestTarget::kAll,
                                     harvest::Reading::kCurrent));
  EXPECT_EQ(csv.Text(),
            "\xEF\xBB\xBFline,address,item id,title,outcome,sku,main,desc,failed "
            "pictures,folder,cause,cause code,preset,low resolution,video,variants\r\n"
            "1,https://www.aliexpress.com/item/"
            "1005006180026951.html,,,not-run,0,0,0,0,,,,original,,,\r\n"
            "2,http://a/item/abc/1.htm,,,not-run,0,0,0,0,,,,original,,,\r\n");
  fs::remove_all(root);
}

}  // namespace
