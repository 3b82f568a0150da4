// A run of the current reading over the saved marketplace pages in tests/pages, every
// real host name they hold served over TLS by one loopback server: today's addresses as
// sellers copy them, each product's SKU, main and description pictures fetched as
// originals, the product videos (an MP4 stored, a web page under .mp4 left out), the
// formats and outcomes in the events, the robot check blocked.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/run_log.h"
#include "harvest/product_facts.h"
#include "harvest/product_record.h"
#include "harvest/run.h"
#include "harvest/run_events.h"
#include "imaging/jpeg_codec.h"
#include "imaging/synthetic_photo.h"
#include "tests/file_bytes.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/host_server.h"
#include "tests/item_ends.h"
#include "tests/test_certificates.h"

namespace fs = std::filesystem;
using testing_support::Reply;
using testing_support::SeenRequest;

namespace {

using testing_support::ReadFile;

const std::vector<std::string> kHosts = {"www.aliexpress.com",
                                         "ja.aliexpress.com",
                                         "es.aliexpress.com",
                                         "ae01.alicdn.com",
                                         "aeproductsourcesite.alicdn.com",
                                         "www.aliexpress.us",
                                         "cloud.video.taobao.com",
                                         "video.aliexpress-media.com"};

// The smallest file that begins as an MP4 does: its ftyp box, then a free box.
const std::string kMp4(
    "\0\0\0\x14"
    "ftypisom\0\0\0\0isom"
    "\0\0\0\x08"
    "free",
    28);

// Every description page: one picture written protocol-relative behind its suffixes,
// one with an escaped query.
constexpr char kDescription[] =
    "<div class=\"detailmodule_html\"><p><img "
    "src=\"//ae01.alicdn.com/kf/Hdesc1/Detail.jpg_Q90.jpg_.webp\"></p><p><img "
    "src=\"https://ae01.alicdn.com/kf/Hdesc2.png?w=750&amp;h=750\"></p></div>";

using testing_support::ItemEnds;

// The video events of a run, by line.
class Videos : public harvest::RunObserver {
 public:
  void OnPicture(const harvest::PictureDone& event) override {
    if (event.kind != harvest::PictureKind::kVideo) return;
    std::lock_guard lock(mutex_);
    videos_[event.line] = event;
  }
  std::map<std::size_t, harvest::PictureDone> videos() const {
    std::lock_guard lock(mutex_);
    return videos_;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::size_t, harvest::PictureDone> videos_;
};

TEST(RealPages, HarvestOverTlsWithTheHostNamesRoutedToLoopback) {
  const std::string pages = VELMAR_PAGES_DIR;
  const std::map<std::string, std::string> kPages = {
      {"/item/32953067218.html",
       ReadFile(pages + "/modern-2021-en-magnetic-cable-32953067218-rawdump.html")},
      {"/item/1005005172007697.html",
       ReadFile(pages + "/component-2023-ja-fragment-runparams-script.txt")},
      {"/item/1005006180026951.html",
       ReadFile(pages + "/csr-2024-es-gan-charger-1005006180026951-raw-bs4.html")},
      {"/item/1005008204179129.html",
       ReadFile(pages + "/block-2025-punish-recaptcha-item-1005008204179129.html")},
      {"/item/3256807811584970.html",
       ReadFile(
           pages +
           "/csr-2026-en-us-juice-bottles-3256807811584970-rendered-saveas-video.html")},
  };
  const std::string picture =
      imaging::EncodeJpeg(imaging::SyntheticPhoto(40, 40, 3), 90).value();

  static const testing_support::ScopedCertificates authority(kHosts);
  testing_support::HostServer server(
      [&](const SeenRequest& request) -> Reply {
        const std::string path = request.target.substr(0, request.target.find('?'));
        if ((request.host.ends_with(".aliexpress.com") ||
             request.host == "www.aliexpress.us") &&
            kPages.contains(path))
          return Reply{.body = kPages.at(path)};
        // Only the originals are served: a thumbnail or format suffix answers 404.
        if (request.host == "ae01.alicdn.com" && path.starts_with("/kf/") &&
            path.find(".jpg_") == std::string::npos &&
            path.find(".png_") == std::string::npos)
          return Reply{.body = picture, .content_type = "image/jpeg"};
        if (request.host == "cloud.video.taobao.com" && path.ends_with(".mp4"))
          return Reply{.body = kMp4, .content_type = "video/mp4"};
        // A video address that answers with a web page, as a blocked CDN does.
        if (request.host == "video.aliexpress-media.com")
          return Reply{.body = "<html><body>denied</body></html>",
                       .content_type = "text/html"};
        if (request.host == "aeproductsourcesite.alicdn.com" &&
            path.starts_with("/product/description/"))
          return Reply{.body = kDescription};
        return Reply{.status = 404, .body = "not here"};
      },
      authority.server());

  const testing_support::TempFolder root_folder("real_pages_e2e_");
  const fs::path root = root_folder.path();
  const std::string job_list = (root / "web.txt").string();
  // The robot check comes last, so that its block holds back no other line.
  std::ofstream(job_list, std::ios::binary)
      << "https://www.aliexpress.com/item/32953067218.html?spm=a2g0o.productlist.main.1."
         "3b1c&algo_pvid=x\r\n"
         "https://ja.aliexpress.com/item/1005005172007697.html#nav-specification\r\n"
         "https://es.aliexpress.com/item/"
         "1005006180026951.html?gatewayAdapt=glo2esp#nav-review\r\n"
         "https://www.aliexpress.us/item/3256807811584970.html\r\n"
         "https://www.aliexpress.com/item/1005008204179129.html\r\n";

  harvest::RunRequest request;
  request.job_list_path = base::SystemPath::FromNative(job_list);
  request.target = harvest::HarvestTarget::kAll;
  request.save_folder = base::SystemPath::FromNative((root / "images").string() + "/");
  request.caption = "c";
  request.reading = harvest::Reading::kCurrent;
  request.transfer.ca_file = authority.files().ca_file;
  request.transfer.loopback_routes = server.Routes(kHosts, 443);
  auto ends = std::make_shared<ItemEnds>();
  request.observers.push_back(ends);
  auto videos = std::make_shared<Videos>();
  request.observers.push_back(videos);
  auto ended = std::make_shared<std::promise<void>>();
  std::future<void> done = ended->get_future();
  ASSERT_TRUE(harvest::StartRun(request, std::make_shared<base::MemoryRunLog>(),
                                [ended] { ended->set_value(); }));
  ASSERT_EQ(done.wait_for(std::chrono::seconds(90)), std::future_status::ready);

  struct Want {
    const char* id;
    harvest::ItemOutcome outcome;
    const char* format;  // nullptr: no page read
    int sku, main, desc, video;
    std::size_t unavailable;
    const char* title;
  };
  const Want kWant[] = {
      {"32953067218", harvest::ItemOutcome::kHarvested, "module", 12, 6, 2, 1, 0,
       "FLOVEME Magnetic Cable Micro USB Type C For iPhone12 Lighting Cable 1M 3A Fast "
       "Charging Wire Type-C Magnet Charger Phone Cable"},
      {"1005005172007697", harvest::ItemOutcome::kHarvested, "component", 2, 6, 2, 0, 0,
       "Naturehike-超高輝度LEDヘッドランプ,USB充電式,超高輝度,キャンプや釣りに最適"},
      // The client-rendered shell read plainly: its SKU and description pictures are
      // not there to store.
      {"1005006180026951", harvest::ItemOutcome::kPartial, "dcdata", 0, 6, 0, 0, 2,
       "GaN-cargador USB tipo C de carga rápida para teléfono, adaptador de alimentación "
       "para iPhone 15, 14, Xiaomi, Samsung, enchufe de pared UE/EE. UU., 65W"},
      // The same, and its video answers with a web page: left out, which makes the
      // product no less whole.
      {"3256807811584970", harvest::ItemOutcome::kPartial, "dcdata", 0, 6, 0, 0, 2,
       "5/10pcs Leak-Proof Clear Plastic Juice Bottles-Perfect For Juicing Smoothies, "
       "Milk "
       "Homemade and Other Beverages Portable for Out"},
      {"1005008204179129", harvest::ItemOutcome::kBlocked, nullptr, 0, 0, 0, 0, 0, ""},
  };
  const std::map<std::size_t, harvest::ItemEnded> by_line = ends->ends();
  ASSERT_EQ(by_line.size(), std::size(kWant));
  for (std::size_t line = 1; line <= std::size(kWant); ++line) {
    const Want& want = kWant[line - 1];
    SCOPED_TRACE(want.id);
    const harvest::ItemEnded& end = by_line.at(line);
    EXPECT_EQ(end.item_id, want.id);
    EXPECT_EQ(harvest::OutcomeName(end.outcome), harvest::OutcomeName(want.outcome))
        << end.error;
    ASSERT_EQ(end.format.has_value(), want.format != nullptr);
    if (want.format) {
      EXPECT_EQ(harvest::FormatName(*end.format), want.format);
    }
    EXPECT_EQ(end.sku, want.sku);
    EXPECT_EQ(end.main, want.main);
    EXPECT_EQ(end.desc, want.desc);
    EXPECT_EQ(end.video, want.video);
    EXPECT_EQ(end.title, want.title);
    EXPECT_EQ(end.failed, 0);
    EXPECT_EQ(end.unavailable.size(), want.unavailable);
    std::size_t files = 0;
    // A product that stored nothing has no folder.
    const fs::path folder = root / "images" / want.id;
    ASSERT_EQ(fs::exists(folder), want.sku + want.main + want.desc + want.video > 0);
    if (!fs::exists(folder)) continue;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().filename() == harvest::kProductRecordName ||
          entry.path().filename() == harvest::kVariantsFileName ||
          entry.path().filename() == harvest::kProductFileName)
        continue;
      ++files;
      if (entry.path().extension() == ".mp4") {
        EXPECT_EQ(entry.path().filename(), "[D]VIDEO_001.mp4");
        EXPECT_EQ(ReadFile(entry.path()), kMp4) << "stored as it came";
        continue;
      }
      EXPECT_TRUE(imaging::DecodeJpeg(ReadFile(entry.path())).has_value())
          << entry.path();
    }
    EXPECT_EQ(files,
              static_cast<std::size_t>(want.sku + want.main + want.desc + want.video));
  }
  EXPECT_TRUE(fs::is_regular_file(root / "images" / "32953067218" / "[B]SKU_012.jpg"));

  // The product's facts beside its pictures: the 12 SKU values with their files, and
  // every file in page order with its source.
  const fs::path cable = root / "images" / "32953067218";
  const std::string variants = ReadFile(cable / harvest::kVariantsFileName);
  EXPECT_TRUE(variants.starts_with(
      "\xEF\xBB\xBF"
      "file,property,value,picture\r\n"
      "[B]SKU_001.jpg,Color,Black For Micro,https://ae01.alicdn.com/kf/"
      "HTB1ynVoVVzqK1RjSZFoq6zfcXXaL/"))
      << variants;
  EXPECT_EQ(std::count(variants.begin(), variants.end(), '\n'), 13);
  const nlohmann::json facts =
      nlohmann::json::parse(ReadFile(cable / harvest::kProductFileName));
  EXPECT_EQ(facts["id"], "32953067218");
  EXPECT_EQ(facts["title"], kWant[0].title);
  EXPECT_EQ(facts["variants"].size(), 12u);
  ASSERT_EQ(facts["files"].size(), 21u);
  EXPECT_EQ(facts["files"][0]["file"], "[B]SKU_001.jpg");
  EXPECT_EQ(facts["files"][20]["file"], "[D]VIDEO_001.mp4");
  EXPECT_EQ(facts["video"],
            "https://cloud.video.taobao.com/play/u/17381323116/p/1/e/6/t/"
            "10301/213581318199.mp4");

  const std::map<std::size_t, harvest::PictureDone> video = videos->videos();
  ASSERT_EQ(video.size(), 2u);
  EXPECT_TRUE(video.at(1).stored);
  EXPECT_EQ(video.at(1).address,
            "https://cloud.video.taobao.com/play/u/17381323116/p/1/e/6/t/10301/"
            "213581318199.mp4");
  EXPECT_FALSE(video.at(4).stored);
  EXPECT_TRUE(video.at(4).skipped);
  EXPECT_EQ(video.at(4).cause_code, base::Cause::kNotAVideo) << video.at(4).error;
  EXPECT_EQ(
      video.at(4).address,
      "https://video.aliexpress-media.com/play/u/ae_sg_item/3000001177912/p/1/e/6/t/"
      "10301/4000240272225.mp4");

  bool described = false;
  for (const SeenRequest& seen : server.Requests()) {
    SCOPED_TRACE(seen.host + seen.target);
    EXPECT_TRUE(seen.Header("user-agent").starts_with("Mozilla/5.0"));
    EXPECT_EQ(seen.target.find("_640x640"), std::string::npos);
    if (seen.host.ends_with(".aliexpress.com")) {
      EXPECT_EQ(seen.target.find_first_of("?#"), std::string::npos);
    }
    // The description address as the page gives it, its key and token included.
    described |= seen.target ==
                 "/product/description/pc/v2/en_US/desc.htm?productId=32953067218&key="
                 "H9e9a7039988c40d2b9af8c5db2a22c87w.zip&token="
                 "d17e725442c858d5a5b9340d10f87da8";
  }
  EXPECT_TRUE(described);
  fs::remove_all(root);
}

}  // namespace
