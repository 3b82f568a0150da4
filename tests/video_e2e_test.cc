// The product video end to end against a loopback store: an MP4 stored as it came
// beside the pictures, an HLS playlist left out without a request, a web page under
// .mp4 refused, a video past the product's byte bound, the video alone by its mode and
// listed by a dry run.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/run_log.h"
#include "harvest/harvest_item.h"
#include "harvest/log_observer.h"
#include "harvest/prepare_items.h"
#include "harvest/texts.h"
#include "imaging/jpeg_codec.h"
#include "imaging/synthetic_photo.h"
#include "tests/file_bytes.h"
#include "tests/route_server.h"

namespace fs = std::filesystem;

namespace {

// The items here run one after the other on this thread.
class Recorder : public harvest::RunObserver {
 public:
  explicit Recorder(std::shared_ptr<base::RunLog> log)
      : log_(std::make_shared<harvest::LogObserver>(log, harvest::Reading::kCurrent)) {}
  void OnPicture(const harvest::PictureDone& event) override {
    pictures.push_back(event);
    log_->OnPicture(event);
  }
  void OnItemEnd(const harvest::ItemEnded& event) override { ends.push_back(event); }

  std::vector<harvest::PictureDone> pictures;
  std::vector<harvest::ItemEnded> ends;

 private:
  std::shared_ptr<harvest::LogObserver> log_;
};

// An MP4's first box ("ftyp") and a free box with `padding` bytes of nothing.
std::string Mp4(std::size_t padding) {
  std::string free_box = std::string("\0\0\0\0free", 8) + std::string(padding, '\0');
  const std::size_t size = free_box.size();
  free_box[0] = static_cast<char>(size >> 24);
  free_box[1] = static_cast<char>(size >> 16);
  free_box[2] = static_cast<char>(size >> 8);
  free_box[3] = static_cast<char>(size);
  return std::string(
             "\0\0\0\x14"
             "ftypisom\0\0\0\0isom",
             20) +
         free_box;
}

class VideoRun : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("video_e2e_" + std::to_string(getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    server_.Set("/img/m.jpg",
                {200, imaging::EncodeJpeg(imaging::SyntheticPhoto(32, 32, 7), 90).value(),
                 "image/jpeg"});
  }
  void TearDown() override { fs::remove_all(root_); }

  // A module page with one main picture (`picture`, a path) whose rendered player
  // names `video`.
  void Page(int id, const std::string& video, const std::string& picture = "/img/m.jpg") {
    server_.Set("/item/" + std::to_string(id) + ".html",
                {200, "<div><video><source src=\"" + video +
                          "?from=chrome\" type=\"video/mp4\"></video></div>"
                          "<script>window.runParams = {\n data: {\"imageModule\":"
                          "{\"imagePathList\":[\"" +
                          server_.Url(picture) + "\"]}}\n};</script>"});
  }

  Recorder Harvest(const std::vector<int>& ids, harvest::HarvestTarget target,
                   bool dry_run = false, std::uint64_t max_product_bytes = 1 << 30) {
    harvest::RunState run;
    for (int id : ids)
      run.url_list.push_back(server_.Url("/item/" + std::to_string(id) + ".html"));
    run.item_total = run.url_list.size();
    run.target = target;
    run.reading = harvest::Reading::kCurrent;
    run.save_folder = base::SystemPath::FromFs(root_ / "images") + "/";
    run.caption = "c";
    run.dry_run = dry_run;
    run.max_product_bytes = max_product_bytes;
    Recorder recorder(log_);
    run.observer = &recorder;
    run.items =
        harvest::PrepareItems(run.url_list, run.save_folder, run.target, run.reading);
    for (std::size_t i = 0; i < run.url_list.size(); ++i) harvest::HarvestItem(run, i);
    return recorder;
  }

  fs::path Folder(int id) const { return root_ / "images" / std::to_string(id); }

  fs::path root_;
  testing_support::RouteServer server_;
  std::shared_ptr<base::MemoryRunLog> log_ = std::make_shared<base::MemoryRunLog>();
};

TEST_F(VideoRun, StoredAsItCameOrLeftOutWithItsReason) {
  const std::string small = Mp4(100);
  server_.Set("/v/201.m3u8",
              {200, "#EXTM3U\n#EXT-X-VERSION:3\n", "application/x-mpegURL"});
  Page(201, server_.Url("/v/201.m3u8"));
  server_.Set("/v/202.mp4", {200, small, "video/mp4"});
  Page(202, server_.Url("/v/202.mp4"));
  server_.Set("/v/203.mp4", {200, "<html><body>denied</body></html>", "text/html"});
  Page(203, server_.Url("/v/203.mp4"));
  // An HLS playlist served under .mp4 is no MP4 either.
  server_.Set("/v/204.mp4", {200, "#EXTM3U\n", "video/mp4"});
  Page(204, server_.Url("/v/204.mp4"));
  server_.Set("/v/205.mp4", {200, Mp4(600 * 1024), "video/mp4"});
  Page(205, server_.Url("/v/205.mp4"));

  const Recorder run =
      Harvest({201, 202, 203, 204, 205}, harvest::HarvestTarget::kAll, false, 512 * 1024);

  struct Want {
    int id;
    harvest::ItemOutcome outcome;
    bool stored, skipped;
    base::Cause cause;
  };
  const Want kWant[] = {
      {201, harvest::ItemOutcome::kHarvested, false, true, base::Cause::kHlsOnly},
      {202, harvest::ItemOutcome::kHarvested, true, false, base::Cause::kOther},
      {203, harvest::ItemOutcome::kHarvested, false, true, base::Cause::kNotAVideo},
      {204, harvest::ItemOutcome::kHarvested, false, true, base::Cause::kHlsOnly},
      {205, harvest::ItemOutcome::kPartial, false, false, base::Cause::kTooLarge},
  };
  ASSERT_EQ(run.ends.size(), std::size(kWant));
  std::vector<harvest::PictureDone> videos;
  for (const harvest::PictureDone& picture : run.pictures)
    if (picture.kind == harvest::PictureKind::kVideo) videos.push_back(picture);
  ASSERT_EQ(videos.size(), std::size(kWant));
  for (std::size_t i = 0; i < std::size(kWant); ++i) {
    const Want& want = kWant[i];
    SCOPED_TRACE(want.id);
    const harvest::ItemEnded& end = run.ends[i];
    EXPECT_EQ(harvest::OutcomeName(end.outcome), harvest::OutcomeName(want.outcome))
        << end.error;
    EXPECT_EQ(end.main, 1);
    EXPECT_EQ(end.video, want.stored ? 1 : 0);
    EXPECT_EQ(end.failed, want.skipped || want.stored ? 0 : 1);
    EXPECT_EQ(videos[i].stored, want.stored);
    EXPECT_EQ(videos[i].skipped, want.skipped);
    EXPECT_EQ(videos[i].cause_code.cause, want.cause) << videos[i].error;
    EXPECT_EQ(fs::exists(Folder(want.id) / "[D]VIDEO_001.mp4"), want.stored);
  }
  // Never stamped: the bytes as the server sent them.
  EXPECT_EQ(testing_support::ReadFile(Folder(202) / "[D]VIDEO_001.mp4"), small);
  // The playlist's address is never asked for.
  EXPECT_EQ(server_.Hits("/v/201.m3u8"), 0);
  EXPECT_EQ(server_.Hits("/v/203.mp4"), 1);

  // The log names why a video was left out.
  const std::string skipped_line =
      "[第1行] DownLoading_VIDEO_ 1 视频跳过：视频只有 HLS 流（.m3u8），不是一个 MP4 "
      "文件";
  bool named = false;
  for (const std::string& line : log_->Lines()) named |= line == skipped_line;
  EXPECT_TRUE(named);
}

// The video is planned after the pictures and counted after them in the product's
// bytes, however early its download ends: a main picture held back until the video's
// request came is stored, and the video past the bound is not.
TEST_F(VideoRun, ThePicturesBeforeItHaveTheRoomFirstWhicheverDownloadEndsFirst) {
  server_.Set(
      "/img/held.jpg",
      {.status = 200,
       .body = imaging::EncodeJpeg(imaging::SyntheticPhoto(32, 32, 5), 90).value(),
       .content_type = "image/jpeg",
       .held = true});
  server_.Set("/v/206.mp4", {200, Mp4(600 * 1024), "video/mp4"});
  Page(206, server_.Url("/v/206.mp4"), "/img/held.jpg");
  std::thread releaser([this] {
    server_.WaitForHits("/v/206.mp4", 1);
    server_.Release("/img/held.jpg");
  });
  const Recorder run = Harvest({206}, harvest::HarvestTarget::kAll, false, 512 * 1024);
  releaser.join();
  ASSERT_EQ(run.ends.size(), 1u);
  EXPECT_EQ(harvest::OutcomeName(run.ends[0].outcome), "partial") << run.ends[0].error;
  EXPECT_EQ(run.ends[0].main, 1);
  EXPECT_EQ(run.ends[0].video, 0);
  EXPECT_EQ(run.ends[0].failed, 1);
  ASSERT_EQ(run.pictures.size(), 2u);
  EXPECT_EQ(run.pictures[1].kind, harvest::PictureKind::kVideo);
  EXPECT_EQ(run.pictures[1].cause_code.cause, base::Cause::kTooLarge);
  EXPECT_TRUE(fs::exists(Folder(206) / "[A]Main_001.jpg"));
  EXPECT_FALSE(fs::exists(Folder(206) / "[D]VIDEO_001.mp4"));
}

TEST_F(VideoRun, TheVideoAloneAndInADryRun) {
  server_.Set("/v/301.mp4", {200, Mp4(10), "video/mp4"});
  Page(301, server_.Url("/v/301.mp4"));

  const Recorder listed = Harvest({301}, harvest::HarvestTarget::kVideo, true);
  ASSERT_EQ(listed.pictures.size(), 1u);
  EXPECT_TRUE(listed.pictures[0].dry_run);
  EXPECT_EQ(listed.pictures[0].kind, harvest::PictureKind::kVideo);
  EXPECT_EQ(listed.pictures[0].address, server_.Url("/v/301.mp4?from=chrome"));
  EXPECT_EQ(server_.Hits("/v/301.mp4"), 0);
  EXPECT_FALSE(fs::exists(Folder(301)));

  const Recorder alone = Harvest({301}, harvest::HarvestTarget::kVideo);
  ASSERT_EQ(alone.ends.size(), 1u);
  EXPECT_EQ(alone.ends[0].video, 1);
  EXPECT_EQ(alone.ends[0].main, 0);
  EXPECT_EQ(server_.Hits("/img/m.jpg"), 0);
  EXPECT_TRUE(fs::exists(Folder(301) / "[D]VIDEO_001.mp4"));
}

}  // namespace
