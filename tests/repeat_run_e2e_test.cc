// A product harvested again against a loopback store: what the record in its folder
// lets the next run skip, keep and fetch.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "base/replace_file.h"
#include "base/sha256.h"
#include "base/system_path.h"
#include "harvest/harvest_item.h"
#include "harvest/log_observer.h"
#include "harvest/prepare_items.h"
#include "harvest/product_record.h"
#include "harvest/run.h"
#include "harvest/stale_temporaries.h"
#include "harvest/texts.h"
#include "imaging/fixture_encoders.h"
#include "imaging/jpeg_codec.h"
#include "imaging/synthetic_photo.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/route_server.h"

namespace fs = std::filesystem;

namespace {

class Ends : public harvest::RunObserver {
 public:
  void OnItemEnd(const harvest::ItemEnded& event) override { ends.push_back(event); }
  std::vector<harvest::ItemEnded> ends;
};

class RepeatRun : public testing::Test {
 protected:
  void SetUp() override {
    const std::string picture =
        imaging::EncodeJpeg(imaging::SyntheticPhoto(32, 32, 7), 90).value();
    // The second is stored by decoding and encoding, the others in their coefficients.
    const std::string png = imaging::EncodePng(imaging::SyntheticPhoto(32, 32, 8)).value();
    std::string list;
    for (int n = 1; n <= 3; ++n) {
      const std::string path = "/img/m" + std::to_string(n) + ".jpg";
      server_.Set(path, {200, n == 2 ? png : picture, "image/jpeg"});
      list += std::string(n > 1 ? "," : "") + "\"" + server_.Url(path) + "\"";
    }
    // A page that names its SKU list, empty, so that the modes with SKU pictures have
    // them all.
    server_.Set(
        "/item/201.html",
        {200,
         "<script>\r\n window.runParams = {\r\n data: {\"imageModule\":{"
         "\"imagePathList\":[" +
             list + "]},\"skuModule\":{}},\r\n csrfToken: 'x'\r\n };\r\n</script>"});
  }

  // One run of the product's line; its end.
  harvest::ItemEnded Run(const std::string& caption, harvest::HarvestTarget target,
                         harvest::RepeatRule rule) {
    harvest::RunState run;
    run.url_list = {server_.Url("/item/201.html")};
    run.item_total = 1;
    run.target = target;
    run.save_folder = base::SystemPath::FromFs(root_ / "images") + "/";
    run.caption = caption;
    run.repeat = rule;
    run.connections = 1;
    Ends ends;
    run.observer = &ends;
    run.items =
        harvest::PrepareItems(run.url_list, run.save_folder, run.target, run.reading);
    harvest::RemoveStaleTemporaries(run.save_folder);
    harvest::HarvestItem(run, 0);
    EXPECT_EQ(ends.ends.size(), 1u);
    return ends.ends.empty() ? harvest::ItemEnded{} : ends.ends[0];
  }

  fs::path Folder() const { return root_ / "images" / "201"; }
  int PictureHits() const {
    return server_.Hits("/img/m1.jpg") + server_.Hits("/img/m2.jpg") +
           server_.Hits("/img/m3.jpg");
  }

  testing_support::TempFolder temp_folder_{"repeat_run_e2e_"};
  fs::path root_ = temp_folder_.path();
  testing_support::RouteServer server_;
};

TEST_F(RepeatRun, ASecondRunDoesOnlyWhatIsMissing) {
  using harvest::HarvestTarget;
  using harvest::ItemOutcome;
  using harvest::RepeatRule;
  struct Row {
    const char* name;
    std::function<void(const fs::path& folder)> between;  // what happens after run one
    std::string caption;
    HarvestTarget target;
    RepeatRule rule;
    ItemOutcome want;
    int want_page_hits, want_picture_hits, want_kept;
  };
  const Row kRows[] = {
      {"all done: no request at all", [](const fs::path&) {}, "c", HarvestTarget::kMain,
       RepeatRule::kSkipDone, ItemOutcome::kSkipped, 0, 0, 0},
      {"one picture deleted by hand: only it is fetched",
       [](const fs::path& folder) { fs::remove(folder / "[A]Main_002.jpg"); }, "c",
       HarvestTarget::kMain, RepeatRule::kSkipDone, ItemOutcome::kHarvested, 1, 1, 2},
      {"one picture cut short: only it is fetched",
       [](const fs::path& folder) { fs::resize_file(folder / "[A]Main_003.jpg", 10); },
       "c", HarvestTarget::kMain, RepeatRule::kSkipDone, ItemOutcome::kHarvested, 1, 1,
       2},
      {"one picture zeroed to its own size: only it is fetched",
       [](const fs::path& folder) {
         const auto size = fs::file_size(folder / "[A]Main_002.jpg");
         std::ofstream(folder / "[A]Main_002.jpg", std::ios::binary)
             << std::string(size, '\0');
       },
       "c", HarvestTarget::kMain, RepeatRule::kSkipDone, ItemOutcome::kHarvested, 1, 1,
       2},
      {"caption changed: harvested again", [](const fs::path&) {}, "other caption",
       HarvestTarget::kMain, RepeatRule::kSkipDone, ItemOutcome::kHarvested, 1, 3, 0},
      {"mode changed: harvested again", [](const fs::path&) {}, "c", HarvestTarget::kAll,
       RepeatRule::kSkipDone, ItemOutcome::kHarvested, 1, 3, 0},
      {"--again: harvested again", [](const fs::path&) {}, "c", HarvestTarget::kMain,
       RepeatRule::kAgain, ItemOutcome::kHarvested, 1, 3, 0},
      {"--only-failed with a picture gone: the record says harvested, so skipped",
       [](const fs::path& folder) { fs::remove(folder / "[A]Main_001.jpg"); }, "c",
       HarvestTarget::kMain, RepeatRule::kOnlyFailed, ItemOutcome::kSkipped, 0, 0, 0},
      {"a killed run (record partial, a temporary left): the missing picture only",
       [](const fs::path& folder) {
         harvest::ProductRecord record =
             harvest::ReadProductRecord(base::SystemPath::FromFs(folder) + "/").value();
         record.outcome = "partial";
         record.pictures.pop_back();
         fs::remove(folder / "[A]Main_003.jpg");
         ASSERT_TRUE(
             harvest::WriteProductRecord(base::SystemPath::FromFs(folder) + "/", record));
         // A dead process's temporary: no process has the id 2^22 + 1 (beyond the
         // kernel's largest).
         std::ofstream(folder / "[A]Main_003.jpg.part-4194305-0") << "half";
       },
       "c", HarvestTarget::kMain, RepeatRule::kSkipDone, ItemOutcome::kHarvested, 1, 1,
       2},
      {"--only-failed after a partial run: runs, fetching the missing picture only",
       [](const fs::path& folder) {
         harvest::ProductRecord record =
             harvest::ReadProductRecord(base::SystemPath::FromFs(folder) + "/").value();
         record.outcome = "partial";
         record.pictures.erase(record.pictures.begin());
         fs::remove(folder / "[A]Main_001.jpg");
         ASSERT_TRUE(
             harvest::WriteProductRecord(base::SystemPath::FromFs(folder) + "/", record));
       },
       "c", HarvestTarget::kMain, RepeatRule::kOnlyFailed, ItemOutcome::kHarvested, 1, 1,
       2},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(root_ / "images");
    const harvest::ItemEnded first =
        Run("c", HarvestTarget::kMain, RepeatRule::kSkipDone);
    ASSERT_EQ(harvest::OutcomeName(first.outcome), "harvested");
    ASSERT_EQ(first.main, 3);
    row.between(Folder());
    const int page_hits = server_.Hits("/item/201.html");
    const int picture_hits = PictureHits();

    const harvest::ItemEnded second = Run(row.caption, row.target, row.rule);
    EXPECT_EQ(harvest::OutcomeName(second.outcome), harvest::OutcomeName(row.want));
    EXPECT_EQ(server_.Hits("/item/201.html") - page_hits, row.want_page_hits);
    EXPECT_EQ(PictureHits() - picture_hits, row.want_picture_hits);
    EXPECT_EQ(second.kept, row.want_kept);
    if (row.want != ItemOutcome::kSkipped) {
      EXPECT_EQ(second.main, 3);
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(Folder()))
      EXPECT_FALSE(base::IsTemporaryName(entry.path().filename().string()))
          << entry.path();
    // The record names every picture as it now is.
    const harvest::ProductRecord record =
        harvest::ReadProductRecord(base::SystemPath::FromFs(Folder()) + "/").value();
    if (row.want != ItemOutcome::kSkipped) {
      EXPECT_EQ(record.outcome, "harvested");
      EXPECT_EQ(record.caption_fingerprint, harvest::CaptionFingerprint(row.caption));
      ASSERT_EQ(record.pictures.size(), 3u);
      for (const harvest::RecordedPicture& picture : record.pictures)
        EXPECT_TRUE(
            harvest::PictureIntact(base::SystemPath::FromFs(Folder()) + "/", picture))
            << picture.name;
    }
  }
}

TEST_F(RepeatRun, TheRecordNamesEachPictureItsSourceSizeAndDigest) {
  Run("c", harvest::HarvestTarget::kMain, harvest::RepeatRule::kSkipDone);
  const harvest::ProductRecord record =
      harvest::ReadProductRecord(base::SystemPath::FromFs(Folder()) + "/").value();
  EXPECT_EQ(record.address, server_.Url("/item/201.html"));
  EXPECT_EQ(record.mode, "0");
  EXPECT_EQ(record.outcome, "harvested");
  EXPECT_EQ(record.cause, "");
  EXPECT_EQ(record.time.size(), 20u) << record.time;
  ASSERT_EQ(record.pictures.size(), 3u);
  EXPECT_EQ(record.pictures[1].name, "[A]Main_002.jpg");
  EXPECT_EQ(record.pictures[1].address, server_.Url("/img/m2.jpg"));
  EXPECT_EQ(record.pictures[1].size, fs::file_size(Folder() / "[A]Main_002.jpg"));
  // Taken as each picture was written, whichever way it was stored.
  for (const harvest::RecordedPicture& picture : record.pictures) {
    SCOPED_TRACE(picture.name);
    std::ifstream in(Folder() / picture.name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)),
                            std::istreambuf_iterator<char>());
    EXPECT_EQ(picture.sha256, base::Sha256Hex(bytes));
    EXPECT_EQ(picture.size, bytes.size());
  }
  EXPECT_TRUE(fs::exists(Folder() / harvest::kProductRecordName));
}

// A page that names fewer pictures than it did: the files it no longer names leave the
// product's folder for its removed folder, and the record names only what is there.
TEST_F(RepeatRun, PicturesThePageNoLongerNamesAreMovedAside) {
  ASSERT_EQ(Run("c", harvest::HarvestTarget::kMain, harvest::RepeatRule::kSkipDone).main,
            3);
  server_.Set("/item/201.html",
              {200,
               "<script>\r\n window.runParams = {\r\n data: {\"imageModule\":{"
               "\"imagePathList\":[\"" +
                   server_.Url("/img/m1.jpg") +
                   "\"]},\"skuModule\":{}},\r\n csrfToken: 'x'\r\n };\r\n</script>"});
  const harvest::ItemEnded again =
      Run("c", harvest::HarvestTarget::kMain, harvest::RepeatRule::kAgain);
  EXPECT_EQ(again.outcome, harvest::ItemOutcome::kHarvested);
  EXPECT_EQ(again.removed,
            (std::vector<std::string>{"[A]Main_002.jpg", "[A]Main_003.jpg"}));
  EXPECT_TRUE(fs::is_regular_file(Folder() / "[A]Main_001.jpg"));
  EXPECT_FALSE(fs::exists(Folder() / "[A]Main_002.jpg"));
  EXPECT_TRUE(fs::is_regular_file(Folder() / "removed" / "[A]Main_002.jpg"));
  EXPECT_TRUE(fs::is_regular_file(Folder() / "removed" / "[A]Main_003.jpg"));
  const harvest::ProductRecord record =
      harvest::ReadProductRecord(base::SystemPath::FromFs(Folder()) + "/").value();
  ASSERT_EQ(record.pictures.size(), 1u);
  EXPECT_EQ(record.pictures[0].name, "[A]Main_001.jpg");
}

}  // namespace
