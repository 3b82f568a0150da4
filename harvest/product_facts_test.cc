/*
 * Checks the exact text of both formats and then the files on disk, all from one sample product.
 * Facts() builds the same value on each call, so the write test can format it afresh and compare
 * that with the bytes it reads back. The expected strings spell out every byte, so a change in key
 * order, indentation or line ends fails here.
 */
#include "harvest/product_facts.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

harvest::ProductFacts Facts() {
  harvest::ProductFacts facts;
  facts.item_id = "1005";
  facts.address = "https://www.aliexpress.com/item/1005.html";
  facts.title = "灯 \"LED\"";
  // The first two values share a picture address but have files of their own, and the third has no
  // file, so its CSV row starts with a comma.
  facts.variants = {{"颜色", "红色", "https://p.example/r.jpg", "[B]SKU_001.jpg"},
                    {"颜色", "Red, wine", "https://p.example/r.jpg", "[B]SKU_002.jpg"},
                    {"颜色", "=蓝", "https://p.example/b.jpg", ""}};
  harvest::PictureDone sku;
  sku.kind = harvest::PictureKind::kSku;
  sku.number = 1;
  sku.address = "https://p.example/r.jpg";
  // A full path goes in, while the expected JSON holds just the last part, the name inside the
  // folder.
  sku.file = base::SystemPath::FromUtf8("/save/1005/[B]SKU_001.jpg");
  sku.stored = true;
  // stored is left at its default here, and the expected JSON shows it as false.
  harvest::PictureDone video;
  video.kind = harvest::PictureKind::kVideo;
  video.number = 1;
  video.address = "https://v.example/1.mp4";
  video.file = base::SystemPath::FromUtf8("/save/1005/[D]VIDEO_001.mp4");
  facts.files = {sku, video};
  facts.video_url = "https://v.example/1.mp4";
  return facts;
}

TEST(ProductFacts, VariantsCsv) {
  // A value that would start a formula is escaped; one with a comma is quoted.
  EXPECT_EQ(harvest::FormatVariantsCsv(Facts()),
            "\xEF\xBB\xBF"
            "file,property,value,picture\r\n"
            "[B]SKU_001.jpg,颜色,红色,https://p.example/r.jpg\r\n"
            "[B]SKU_002.jpg,颜色,\"Red, wine\",https://p.example/r.jpg\r\n"
            ",颜色,'=蓝,https://p.example/b.jpg\r\n");
}

TEST(ProductFacts, ProductJson) {
  EXPECT_EQ(harvest::FormatProductJson(Facts()),
            R"({
  "id": "1005",
  "address": "https://www.aliexpress.com/item/1005.html",
  "title": "灯 \"LED\"",
  "variants": [
    {
      "property": "颜色",
      "value": "红色",
      "file": "[B]SKU_001.jpg",
      "picture": "https://p.example/r.jpg"
    },
    {
      "property": "颜色",
      "value": "Red, wine",
      "file": "[B]SKU_002.jpg",
      "picture": "https://p.example/r.jpg"
    },
    {
      "property": "颜色",
      "value": "=蓝",
      "file": "",
      "picture": "https://p.example/b.jpg"
    }
  ],
  "files": [
    {
      "kind": "sku",
      "number": 1,
      "file": "[B]SKU_001.jpg",
      "source": "https://p.example/r.jpg",
      "stored": true
    },
    {
      "kind": "video",
      "number": 1,
      "file": "[D]VIDEO_001.mp4",
      "source": "https://v.example/1.mp4",
      "stored": false
    }
  ],
  "video": "https://v.example/1.mp4"
}
)");
  harvest::ProductFacts none;
  // The byte 0xFF occurs nowhere in valid UTF-8, so the dump has to replace it; EF BF BD below is
  // U+FFFD, the replacement character.
  none.title = "broken \xFF text";
  const std::string json = harvest::FormatProductJson(none);
  EXPECT_NE(json.find("\"video\": null"), std::string::npos);
  EXPECT_NE(json.find("broken \xEF\xBF\xBD text"), std::string::npos)
      << "replaced, not thrown";
}

TEST(ProductFacts, WritesBothFilesWhole) {
  // The process id keeps test processes running at the same time out of each other's folder.
  const fs::path folder =
      fs::temp_directory_path() / ("product_facts_" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  // The "/" is needed because WriteProductFacts appends the file names directly to the folder.
  ASSERT_TRUE(harvest::WriteProductFacts(base::SystemPath::FromFs(folder) + "/", Facts()).has_value());
  for (const char* name : {harvest::kVariantsFileName, harvest::kProductFileName}) {
    SCOPED_TRACE(name);
    // Binary mode keeps the CR LF line ends as they were written.
    std::ifstream in(folder / name, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    // Wrapping one side in std::string compares the characters; two bare char pointers would
    // compare addresses.
    EXPECT_EQ(bytes, name == std::string(harvest::kVariantsFileName)
                         ? harvest::FormatVariantsCsv(Facts())
                         : harvest::FormatProductJson(Facts()));
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2)
      << "no temporary left behind";
  fs::remove_all(folder);
  // A folder that is not there fails, and leaves nothing.
  EXPECT_FALSE(harvest::WriteProductFacts(base::SystemPath::FromFs(folder) + "/", Facts()).has_value());
}

}  // namespace
