/*
 * Checks that a product's record survives the way from a ProductRecord through its JSON file and
 * back, and that text which is no record is refused. The round trip goes through a temporary
 * folder with WriteProductRecord and ReadProductRecord, while the parsing tests hand JSON straight
 * to ParseProductRecord. PictureIntact is tried on the picture as read back, so its size and
 * digest come from the file and not from the values first written.
 */
#include "harvest/product_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/system_path.h"
#include "tests/fixtures/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Records written before the engine's texts were UTF-8 digest the caption's GBK bytes;
// a UTF-8 caption must give the same digest, or every product is harvested again.
TEST(ProductRecord, CaptionFingerprintMatchesEarlierRecords) {
  EXPECT_EQ(harvest::CaptionFingerprint("官网"), "571eca2929a4b176");
}

TEST(ProductRecord, WrittenAndReadBackWithChineseTextsAndHidden) {
  const testing_support::TempFolder folder_folder("product_record_");
  const fs::path folder = folder_folder.path();
  const base::SystemPath dir = base::SystemPath::FromFs(folder) + "/";
  harvest::ProductRecord record{
      .address = "https://www.aliexpress.com/item/1.html",
      .time = "2026-12-19T16:13:36Z",
      .mode = "2",
      .caption_fingerprint = harvest::CaptionFingerprint("官网"),
      .outcome = "partial",
      .cause = "1 pictures failed: 超时",
      .pictures = {
          {.name = "[A]Main_001.jpg",
           .kind = harvest::PictureKind::kMain,
           .address = "https://ae01.alicdn.com/kf/a.jpg",
           .size = 4,
           // sha256("four")
           .sha256 =
               "04efaf080f5a3e74e1c29d1ca6a48569382cbbcd324e8d59d2b83ef21c039f00"}}};
  ASSERT_TRUE(harvest::WriteProductRecord(dir, record));
  // The leading dot is what hides the file in POSIX folder listings.
  EXPECT_EQ(fs::path(harvest::kProductRecordName).filename().string()[0], '.');
  const std::string json = harvest::FormatProductRecord(record);
  EXPECT_NE(json.find("\"cause\": \"1 pictures failed: 超时\""), std::string::npos)
      << json;

  const harvest::ProductRecord back = harvest::ReadProductRecord(dir).value();
  EXPECT_EQ(back.address, record.address);
  EXPECT_EQ(back.time, record.time);
  EXPECT_EQ(back.mode, "2");
  EXPECT_EQ(back.caption_fingerprint, record.caption_fingerprint);
  EXPECT_EQ(back.outcome, "partial");
  EXPECT_EQ(back.cause, record.cause);
  // Stops the test before pictures[0] is read below, which would be undefined on an empty vector.
  ASSERT_EQ(back.pictures.size(), 1u);
  EXPECT_EQ(back.pictures[0].name, "[A]Main_001.jpg");
  EXPECT_EQ(back.pictures[0].kind, harvest::PictureKind::kMain);
  // The kind is stored as a word, so a record's meaning does not hang on the order of the enum's
  // values.
  EXPECT_NE(json.find("\"kind\": \"main\""), std::string::npos) << json;
  EXPECT_EQ(back.pictures[0].size, 4u);
  EXPECT_EQ(back.pictures[0].sha256, record.pictures[0].sha256);

  // Only the record has been written so far, so the picture it names is missing and must not count
  // as intact.
  EXPECT_FALSE(harvest::PictureIntact(dir, back.pictures[0]));
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the next check reads it.
  std::ofstream(folder / "[A]Main_001.jpg") << "four";
  EXPECT_TRUE(harvest::PictureIntact(dir, back.pictures[0]));
  // Five bytes against the four recorded: the size alone is enough to refuse this one.
  std::ofstream(folder / "[A]Main_001.jpg") << "five!";
  EXPECT_FALSE(harvest::PictureIntact(dir, back.pictures[0]));
  // The same size, other bytes: zeroed, or replaced by another picture.
  std::ofstream(folder / "[A]Main_001.jpg") << std::string(4, '\0');
  EXPECT_FALSE(harvest::PictureIntact(dir, back.pictures[0]));
  // A record without a digest has only the size to go by.
  harvest::RecordedPicture sized = back.pictures[0];
  sized.sha256.clear();
  // The file still holds the four zero bytes refused above; with the digest cleared, the matching
  // size lets it pass.
  EXPECT_TRUE(harvest::PictureIntact(dir, sized));
  fs::remove_all(folder);
  // A missing record gives kIo, while text that does not parse gives kDecode, so a caller can tell
  // the two apart.
  EXPECT_EQ(harvest::ReadProductRecord(dir).error().code, base::ErrorCode::kIo);
}

// Earlier versions wrote no kinds; their records still read, their pictures of no
// kind, as do those of a kind this version does not know.
TEST(ProductRecord, APictureWithoutAKnownKindReadsAsOfNone) {
  // The three pictures have no kind, an unknown one and a known one. An unknown kind must not cost
  // the record its other pictures.
  const harvest::ProductRecord record =
      harvest::ParseProductRecord(
          R"({"outcome": "harvested", "pictures": [{"name": "[B]SKU_001.jpg", "size": 1},)"
          R"( {"name": "a.jpg", "kind": "poster", "size": 2},)"
          R"( {"name": "9_1.jpg", "kind": "sku", "size": 3}]})")
          .value();
  ASSERT_EQ(record.pictures.size(), 3u);
  EXPECT_EQ(record.pictures[0].kind, std::nullopt);
  EXPECT_EQ(record.pictures[1].kind, std::nullopt);
  EXPECT_EQ(record.pictures[2].kind, harvest::PictureKind::kSku);
  EXPECT_EQ(record.pictures[2].size, 3u);
}

// The outcome, the picture list and each picture's size are required, and one bad picture refuses
// the whole record. Address, time and mode are not: the test above reads a record without them.
TEST(ProductRecord, TextThatIsNoRecordDoesNotRead) {
  struct Row {
    const char* name;
    const char* json;
  };
  const Row kRows[] = {
      {"not JSON", "{\"outcome\": "},
      {"an array", "[]"},
      {"no outcome", R"({"pictures": []})"},
      {"no pictures", R"({"outcome": "harvested"})"},
      {"a picture without its size",
       R"({"outcome": "harvested", "pictures": [{"name": "a"}]})"},
      {"a negative size",
       R"({"outcome": "harvested", "pictures": [{"name": "a", "size": -1}]})"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(harvest::ParseProductRecord(row.json).error().code,
              base::ErrorCode::kDecode);
  }
}

TEST(ProductRecord, CaptionFingerprintTellsCaptionsApart) {
  EXPECT_EQ(harvest::CaptionFingerprint("a"), harvest::CaptionFingerprint("a"));
  EXPECT_NE(harvest::CaptionFingerprint("a"), harvest::CaptionFingerprint("b"));
  // A single blank changes the fingerprint, so captions are not trimmed before they are digested.
  EXPECT_NE(harvest::CaptionFingerprint(""), harvest::CaptionFingerprint(" "));
  EXPECT_EQ(harvest::CaptionFingerprint("").size(), 16u);
}

}  // namespace
