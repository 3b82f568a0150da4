// One picture that a product's page names several times, against a loopback store: one
// request, a file under each name the plan gives it, and every file in the record. The
// small file system is a tmpfs mount in the test process's own mount namespace, which
// vanishes with it.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/sha256.h"
#include "base/system_path.h"
#include "harvest/harvest_item.h"
#include "harvest/prepare_items.h"
#include "harvest/product_record.h"
#include "harvest/run.h"
#include "imaging/jpeg_codec.h"
#include "imaging/synthetic_photo.h"
#include "tests/file_bytes.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/route_server.h"

namespace fs = std::filesystem;

namespace {

using testing_support::ReadFile;

// Taken before main, while the process has one thread. Only root may; without it the
// full file system's case is skipped.
const bool kOwnMounts = [] {
  if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0) return false;
  return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}();

class Recorder : public harvest::RunObserver {
 public:
  void OnPicture(const harvest::PictureDone& event) override {
    pictures.push_back(event);
  }
  void OnItemEnd(const harvest::ItemEnded& event) override { ends.push_back(event); }
  std::vector<harvest::PictureDone> pictures;
  std::vector<harvest::ItemEnded> ends;
};

// The seven files the page's one picture goes to, in page order.
const std::vector<std::string> kFiles = {
    "[B]SKU_001.jpg",  "[B]SKU_002.jpg",  "[B]SKU_003.jpg", "[B]SKU_004.jpg",
    "[A]Main_001.jpg", "[C]DESC_001.jpg", "[C]DESC_002.jpg"};

class RepeatedPicture : public testing::Test {
 protected:
  void SetUp() override {
    // Large enough that one stamped copy fills most of the small file system.
    server_.Set(
        "/img/one.jpg",
        {200, imaging::EncodeJpeg(imaging::SyntheticPhoto(700, 700, 3), 95).value(),
         "image/jpeg"});
    const std::string one = server_.Url("/img/one.jpg");
    // The names the readers take for the same picture: its thumbnail and format
    // suffixes cut off.
    std::string values;
    for (const std::string& name : {one, one + "_220x220.jpg", one, one + "_.webp"}) {
      values += std::string(values.empty() ? "" : ",") + "{\"skuPropertyImagePath\":\"" +
                name + "\",\"propertyValueDisplayName\":\"v\"}";
    }
    server_.Set("/item/401.html",
                {200,
                 "<script>\r\n window.runParams = {\r\n data: {\"imageModule\":{"
                 "\"imagePathList\":[\"" +
                     one +
                     "\"]},\"skuModule\":{\"productSKUPropertyList\":[{"
                     "\"skuPropertyName\":\"Color\",\"skuPropertyValues\":[" +
                     values + "]}]},\"descriptionModule\":{\"descriptionUrl\":\"" +
                     server_.Url("/desc/401.html") +
                     "\"}},\r\n csrfToken: 'x'\r\n };\r\n</script>"});
    server_.Set(
        "/desc/401.html",
        {200, "<p><img src=\"" + one + "_640x640.jpg\"><img src=\"" + one + "\"></p>"});
  }

  harvest::ItemEnded Run(const fs::path& save_folder, Recorder& recorder,
                         bool dry_run = false) {
    harvest::RunState run;
    run.dry_run = dry_run;
    run.url_list = {server_.Url("/item/401.html")};
    run.item_total = 1;
    run.target = harvest::HarvestTarget::kAll;
    run.save_folder = base::SystemPath::FromFs(save_folder) + "/";
    run.caption = "c";
    run.min_free_bytes = 0;  // the copy, not the run's own check, meets the full disk
    run.observer = &recorder;
    run.items =
        harvest::PrepareItems(run.url_list, run.save_folder, run.target, run.reading);
    harvest::HarvestItem(run, 0);
    EXPECT_EQ(recorder.ends.size(), 1u);
    return recorder.ends.empty() ? harvest::ItemEnded{} : recorder.ends[0];
  }

  testing_support::TempFolder temp_folder_{"repeated_picture_e2e_"};
  fs::path root_ = temp_folder_.path();
  testing_support::RouteServer server_;
};

TEST_F(RepeatedPicture, IsFetchedOnceAndStoredUnderEveryName) {
  // A dry run lists one fetch and six copies of it.
  Recorder dry;
  Run(root_ / "images", dry, true);
  ASSERT_EQ(dry.pictures.size(), kFiles.size());
  for (std::size_t i = 0; i < kFiles.size(); ++i) {
    SCOPED_TRACE(kFiles[i]);
    EXPECT_TRUE(dry.pictures[i].dry_run);
    EXPECT_EQ(dry.pictures[i].file.fs().filename(), kFiles[i]);
    EXPECT_EQ(dry.pictures[i].copy_of.empty(), i == 0);
  }
  EXPECT_EQ(server_.Hits("/img/one.jpg"), 0);

  Recorder recorder;
  const harvest::ItemEnded end = Run(root_ / "images", recorder);
  EXPECT_EQ(harvest::OutcomeName(end.outcome), "harvested") << end.error;
  EXPECT_EQ(server_.Hits("/img/one.jpg"), 1);
  EXPECT_EQ(end.sku + end.main + end.desc, 7);

  const fs::path folder = root_ / "images" / "401";
  const std::string first = ReadFile(folder / kFiles[0]);
  ASSERT_GT(first.size(), 1000u);
  base::Result<harvest::ProductRecord> record =
      harvest::ReadProductRecord(base::SystemPath::FromFs(folder) + "/");
  ASSERT_TRUE(record.has_value()) << record.error().detail;
  ASSERT_EQ(record->pictures.size(), kFiles.size());
  ASSERT_EQ(recorder.pictures.size(), kFiles.size());
  for (std::size_t i = 0; i < kFiles.size(); ++i) {
    SCOPED_TRACE(kFiles[i]);
    EXPECT_EQ(ReadFile(folder / kFiles[i]), first);
    EXPECT_EQ(record->pictures[i].name, kFiles[i]);
    EXPECT_EQ(record->pictures[i].size, first.size());
    EXPECT_EQ(record->pictures[i].sha256, base::Sha256Hex(first));
    EXPECT_TRUE(harvest::PictureIntact(base::SystemPath::FromFs(folder) + "/",
                                       record->pictures[i]));
    EXPECT_TRUE(recorder.pictures[i].stored);
    EXPECT_EQ(recorder.pictures[i].copy_of.empty(), i == 0);
    if (i > 0) {
      EXPECT_EQ(recorder.pictures[i].copy_of,
                base::SystemPath::FromFs(folder / kFiles[0]));
    }
  }

  // The seller's product.json lists each file too.
  const std::string facts = ReadFile(folder / "product.json");
  for (const std::string& name : kFiles)
    EXPECT_NE(facts.find("\"" + name + "\""), std::string::npos) << name << facts;

  // The next run keeps all seven without a request.
  Recorder again;
  EXPECT_EQ(harvest::OutcomeName(Run(root_ / "images", again).outcome), "skipped");
  EXPECT_EQ(server_.Hits("/img/one.jpg"), 1);
}

// A copy into a file system without the room for it fails that file as a store would,
// and leaves nothing behind; the picture stored before it stays, and so does its record.
TEST_F(RepeatedPicture, ACopyIntoAFullFolderFailsAsAStoreWould) {
  if (!kOwnMounts) GTEST_SKIP() << "mounting a file system needs root";
  // The stamped picture's size, from a run with room enough.
  Recorder measured;
  Run(root_ / "measure", measured);
  const std::uintmax_t size = fs::file_size(root_ / "measure" / "401" / kFiles[0]);
  const fs::path full = root_ / "full";
  fs::create_directories(full);
  // Room for the first picture, its record and the rest's small files, not a second.
  const std::string options = "size=" + std::to_string((size * 3 / 2 / 4096 + 1) * 4096);
  ASSERT_EQ(mount("tmpfs", full.c_str(), "tmpfs", 0, options.c_str()), 0)
      << std::strerror(errno);

  Recorder recorder;
  const harvest::ItemEnded end = Run(full, recorder);
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(full / "401"))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  base::Result<harvest::ProductRecord> record =
      harvest::ReadProductRecord(base::SystemPath::FromFs(full / "401") + "/");
  umount2(full.c_str(), MNT_DETACH);

  // No temporary stays; the seller's facts files may or may not have fitted.
  std::erase(names, "product.json");
  std::erase(names, "variants.csv");
  EXPECT_EQ(names, (std::vector<std::string>{".velmar-product.json", kFiles[0]}));
  ASSERT_TRUE(record.has_value()) << record.error().detail;
  ASSERT_EQ(record->pictures.size(), 1u);
  EXPECT_EQ(record->pictures[0].name, kFiles[0]);

  EXPECT_EQ(harvest::OutcomeName(end.outcome), "partial") << end.error;
  EXPECT_EQ(end.failed, 6);
  EXPECT_EQ(end.cause_code.cause, base::Cause::kNoSpace) << end.error;
  ASSERT_EQ(recorder.pictures.size(), kFiles.size());
  EXPECT_TRUE(recorder.pictures[0].stored);
  for (std::size_t i = 1; i < kFiles.size(); ++i) {
    SCOPED_TRACE(kFiles[i]);
    EXPECT_FALSE(recorder.pictures[i].stored);
    EXPECT_EQ(recorder.pictures[i].cause_code.cause, base::Cause::kNoSpace)
        << recorder.pictures[i].error;
  }
}

}  // namespace
