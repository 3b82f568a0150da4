// The engine end to end: a run over a job list against a loopback store, checked by
// the files it writes and the texts it logs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/debug_output.h"
#include "base/replace_file.h"
#include "base/run_log.h"
#include "harvest/failure_cause.h"
#include "harvest/harvest_item.h"
#include "harvest/item_line.h"
#include "harvest/page_source.h"
#include "harvest/picture_settings.h"
#include "harvest/prepare_items.h"
#include "harvest/product_facts.h"
#include "harvest/product_record.h"
#include "harvest/run.h"
#include "harvest/save_folder_lock.h"
#include "harvest/texts.h"
#include "imaging/jpeg_codec.h"
#include "imaging/synthetic_photo.h"
#include "tests/file_bytes.h"
#include "tests/fixtures/scripted_server.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/item_ends.h"
#include "tests/route_server.h"
#include "text/code_page.h"

namespace fs = std::filesystem;
using testing_support::RouteServer;
using Lines = std::vector<std::string>;

namespace {

using testing_support::ReadFile;

// The tests call this again with the same seed and size to get the bytes they served or stored, so
// it has to give equal bytes for equal arguments. The default of 48 pixels is also the width the
// mode test expects in the stored files.
std::string Picture(unsigned seed, int size = 48) {
  return imaging::EncodeJpeg(imaging::SyntheticPhoto(size, size, seed), 90).value();
}

struct ProductSpec {
  std::string item_id;
  int sku = 0, main = 0, desc = 0;
  bool sku_list = true;
  bool desc_url = true;
  std::set<std::string> missing_pictures = {};  // picture names that answer 404
  std::map<std::string, int> delays_ms = {};    // picture names answered this late
  std::set<std::string> held_pictures = {};  // picture names held until the server ends
  int page_delay_ms = 0;                        // the product page is answered this late
};

// "[第<line>行] ", which opens the current reading's lines of a product.
std::string LineTag(std::size_t line) {
  return harvest::UserTexts().line_intro + std::to_string(line) +
         harvest::UserTexts().line_outro;
}

// The start and end lines in the legacy reading's log (GBK) unless `t` says otherwise.
std::string StartText(const std::string& number, const std::string& item_id,
                      const harvest::Texts& t = harvest::GbkTexts()) {
  return std::string(harvest::kAsterisks) + "\r\n" + t.start_intro + number +
         t.start_middle + item_id + t.start_outro;
}

// The current reading's end line: the product's line, then its place among the
// products ended and their number.
std::string CurrentEndText(const std::string& line, std::size_t ended, std::size_t total,
                           const harvest::Texts& t = harvest::UserTexts()) {
  return std::string(harvest::kAsterisks) + "\r\n" + t.end_intro + line +
         t.end_count_intro + std::to_string(ended) + t.end_count_middle +
         std::to_string(total) + t.end_count_outro;
}

std::string EndText(const std::string& number, std::size_t total,
                    const harvest::Texts& t = harvest::GbkTexts()) {
  return std::string(harvest::kAsterisks) + "\r\n" + t.end_intro + number + t.end_middle +
         std::to_string(total);
}

class HarvestEndToEnd : public testing::Test {
 protected:
  // Mode 1 is the description and mode 2 everything; any other number, 0 in these tests, means the
  // main target, which takes the SKU pictures along with the main ones.
  static harvest::HarvestTarget TargetOf(int mode) {
    return mode == 1   ? harvest::HarvestTarget::kDescription
           : mode == 2 ? harvest::HarvestTarget::kAll
                       : harvest::HarvestTarget::kMain;
  }

  harvest::RunRequest Request(const std::string& job_list) const {
    harvest::RunRequest request;
    request.job_list_path = base::SystemPath::FromNative(job_list);
    request.save_folder = base::SystemPath::FromNative(SaveFolder());
    request.caption = "c";
    request.reading = reading_;
    return request;
  }

  // The trailing slash is part of the value, because the tests append the item id to it:
  // SaveFolder() + "Gap" must give images/Gap and not imagesGap.
  std::string SaveFolder(const std::string& name = "images") const {
    return (root_ / name).string() + "/";
  }

  // Serves a product page (UTF-8, with Chinese text) and its pictures; returns the
  // page's address.
  std::string AddProduct(const ProductSpec& product) {
    const std::string id = product.item_id;
    auto picture = [&](const std::string& name, unsigned seed) {
      const std::string path = "/img/" + id + "_" + name + ".jpg";
      const auto delay = product.delays_ms.find(name);
      const int late = delay == product.delays_ms.end() ? 0 : delay->second;
      const bool held = product.held_pictures.contains(name);
      if (!product.missing_pictures.contains(name)) {
        server_.Set(path, {200, Picture(seed), "image/jpeg", late, held});
      } else if (late > 0 || held) {
        server_.Set(path, {404, "no such picture", "text/plain", late, held});
      }
      return server_.Url(path);
    };
    std::string page =
        "<html><head><meta charset=\"utf-8\"><title>丝巾 商品</title></head><body>\n";
    if (product.sku_list) {
      page += "<UL ID=\"J-SKU-LIST-3\" class=\"sku-attr-list\">\n";
      for (int i = 1; i <= product.sku; ++i) {
        page += "<li><a title=\"红色\"><img src=\"" +
                picture("s" + std::to_string(i), i) +
                "_50x50.jpg\" alt=\"颜色\"></a></li>\n";
      }
      page += "</ul>\n";
    }
    page += "<script>\nwindow.runParams.imageBigViewURL=[";
    for (int i = 1; i <= product.main; ++i) {
      page +=
          (i > 1 ? "," : "") + ("\"" + picture("m" + std::to_string(i), 100 + i) + "\"");
    }
    page += "];\n";
    if (product.desc_url) {
      const std::string desc_path = "/desc/" + id + ".html";
      page += "window.runParams.detailDesc=\"" + server_.Url(desc_path) + "\";\n";
      std::string desc = "<div>描述</div>\n";
      for (int i = 1; i <= product.desc; ++i) {
        desc +=
            "<p><img src=\"" + picture("d" + std::to_string(i), 200 + i) + "\"></p>\n";
      }
      server_.Set(desc_path, {200, desc});
    }
    page += "</script></body></html>\n";
    const std::string page_path = "/item/" + id + "/1005.html";
    server_.Set(page_path, {200, page, "text/html", product.page_delay_ms});
    return server_.Url(page_path);
  }

  // Runs the lines as a job list and waits for the run's end. Returns the log.
  Lines Run(const Lines& lines, int mode, const std::string& save_folder) {
    // A run that takes longer than 60 seconds is recorded as a failure, and the lines logged so
    // far are still returned, so the caller's comparison shows how far it came.
    auto log = std::make_shared<base::MemoryRunLog>();
    std::future<void> ended = Start(lines, mode, save_folder, log);
    EXPECT_EQ(ended.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    return log->Lines();
  }

  std::future<void> Start(const Lines& lines, int mode, const std::string& save_folder,
                          std::shared_ptr<base::MemoryRunLog> log) {
    const fs::path list = root_ / ("web" + std::to_string(++lists_) + ".txt");
    std::ofstream out(list, std::ios::binary);
    for (const std::string& line : lines) out << line << "\r\n";
    out.close();
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> future = ended->get_future();
    harvest::RunRequest request;
    request.job_list_path = base::SystemPath::FromNative(list.string());
    request.target = TargetOf(mode);
    request.save_folder = base::SystemPath::FromNative(save_folder);
    request.caption = harvest::UserTexts().caption_label;
    request.reading = reading_;
    request.connections = connections_;
    request.jobs = jobs_;
    request.page_wait = page_wait_;
    request.transfer.loopback_routes = routes_;
    request.stop = stop_;
    request.warm_up = warm_up_;
    request.picture_hosts = picture_hosts_;
    request.host_connections = host_connections_;
    base::Result<std::size_t> started =
        harvest::StartRun(request, log, [ended] { ended->set_value(); });
    EXPECT_TRUE(started.has_value());
    return future;
  }

  // A run of `url` alone with `request`'s settings; waits for its end and gives the
  // product's end event.
  harvest::ItemEnded RunOne(const std::string& url, harvest::RunRequest request) {
    const fs::path list = root_ / ("one" + std::to_string(++lists_) + ".txt");
    std::ofstream(list, std::ios::binary) << url << "\r\n";
    request.job_list_path = base::SystemPath::FromNative(list.string());
    struct LastEnd : harvest::RunObserver {
      void OnItemEnd(const harvest::ItemEnded& e) override { end = e; }
      harvest::ItemEnded end;
    };
    auto last = std::make_shared<LastEnd>();
    request.observers.push_back(last);
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> done = ended->get_future();
    EXPECT_TRUE(harvest::StartRun(request, std::make_shared<base::MemoryRunLog>(),
                                  [ended] { ended->set_value(); }));
    EXPECT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    return last->end;
  }

  // The pictures and other files, the run's lock and the product's record and facts
  // aside.
  static std::set<std::string> FilesIn(const std::string& folder) {
    std::set<std::string> names;
    if (!fs::is_directory(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const fs::path name = entry.path().filename();
      if (name != harvest::kProductRecordName && name != harvest::kRunLockName &&
          name != harvest::kVariantsFileName && name != harvest::kProductFileName)
        names.insert(name.string());
    }
    return names;
  }

  testing_support::TempFolder temp_folder_{"harvest_e2e_"};
  fs::path root_ = temp_folder_.path();
  // The pages these tests serve are classic ones; the legacy reading reads them.
  harvest::Reading reading_ = harvest::Reading::kLegacy;
  int connections_ = harvest::kDefaultConnections;
  std::size_t jobs_ = 0;
  std::optional<std::chrono::milliseconds> page_wait_;
  std::vector<net::LoopbackRoute> routes_;
  const std::atomic<bool>* stop_ = nullptr;
  bool warm_up_ = true;  // as a run has it by default
  std::vector<std::string> picture_hosts_;
  int host_connections_ = harvest::kDefaultHostConnections;
  RouteServer server_;
  int lists_ = 0;
};

TEST_F(HarvestEndToEnd, EachModeWritesExactlyItsFiles) {
  const std::string url =
      AddProduct({.item_id = "Silk-Scarf", .sku = 2, .main = 2, .desc = 1});
  // The seed of the picture served under each name (see AddProduct).
  const std::map<std::string, unsigned> kServedSeed = {
      {"[B]SKU_001.jpg", 1},    {"[B]SKU_002.jpg", 2},    {"[A]Main_001.jpg", 101},
      {"[A]Main_002.jpg", 102}, {"[C]DESC_001.jpg", 201},
  };
  struct Row {
    const char* name;
    int mode;
    std::set<std::string> want;
  };
  // Each mode stores into its own folder, mode0 to mode2. In a shared folder the files of an
  // earlier row would hide what the later one wrote.
  const Row kRows[] = {
      {"main pictures take SKU and main",
       0,
       {"[A]Main_001.jpg", "[A]Main_002.jpg", "[B]SKU_001.jpg", "[B]SKU_002.jpg"}},
      {"description pictures", 1, {"[C]DESC_001.jpg"}},
      {"all pictures",
       2,
       {"[A]Main_001.jpg", "[A]Main_002.jpg", "[B]SKU_001.jpg", "[B]SKU_002.jpg",
        "[C]DESC_001.jpg"}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const std::string save = SaveFolder("mode" + std::to_string(row.mode));
    Run({url}, row.mode, save);
    const std::string folder = save + "Silk-Scarf";
    EXPECT_EQ(FilesIn(folder), row.want);
    // The files are matched by name and not by order. A name without an entry in kServedSeed makes
    // at() throw, so an unexpected file cannot pass here.
    for (const std::string& name : FilesIn(folder)) {
      SCOPED_TRACE(name);
      const std::string bytes = ReadFile(folder + "/" + name);
      base::Result<imaging::Raster> decoded = imaging::DecodeJpeg(bytes);
      ASSERT_TRUE(decoded.has_value());
      EXPECT_EQ(decoded->components, 3);
      EXPECT_EQ(decoded->width, 48);
      // Stamping re-encodes every picture: the served bytes never stand as they came.
      EXPECT_NE(bytes, Picture(kServedSeed.at(name))) << "stamped";
    }
  }
}

TEST_F(HarvestEndToEnd, LogsStartPicturesAndEndInOrder) {
  const std::string id = "A-Very-Long-Item-Identifier-Of-40-Bytes";
  // The id has to be longer than the 30 bytes the start text shows, or the cut would not be
  // tested. Its first 30 bytes are "A-Very-Long-Item-Identifier-Of".
  ASSERT_EQ(id.size(), 39u);
  const std::string url = AddProduct({.item_id = id, .sku = 1, .main = 2, .desc = 1});
  const Lines log = Run({url}, 2, SaveFolder());
  // The order is SKU, main, description, although the page is not the only source: the
  // description's pictures come from a second page. In the legacy reading the picture lines have
  // no line tag before them.
  const Lines want = {
      harvest::GbkTexts().preparing,
      StartText("1", id.substr(0, 30)),
      "DownLoading_SKU_ 1 is OK!",
      "DownLoading_Main_ 1 is OK!",
      "DownLoading_Main_ 2 is OK!",
      "DownLoading_DESC_ 1 is OK!",
      EndText("1", 1),
  };
  EXPECT_EQ(log, want);
  EXPECT_TRUE(fs::exists(SaveFolder() + id + "/[A]Main_002.jpg"))
      << "paths use the whole id";
  // The texts are GBK: the ellipsis is two A1AD pairs.
  EXPECT_TRUE(log[1].ends_with(" \xA1\xAD\xA1\xAD"));
}

TEST_F(HarvestEndToEnd, LinesThatCannotBeHarvestedGiveOnlyTheSkipLine) {
  server_.Set("/item/Gone/404.html", {404, "<html>gone</html>"});
  // This page has both a picture list and a description address, but its own address has no /item/
  // part and the pictures are just "x". The failure therefore comes after both pages have been
  // fetched, which the hit counts at the end confirm.
  server_.Set("/product/7.html", {200,
                                  "<html>window.runParams.imageBigViewURL=[\"x\"];"
                                  "window.runParams.detailDesc=\"" +
                                      server_.Url("/desc/7.html") + "\";</html>"});
  server_.Set("/desc/7.html", {200, "<img src=\"x\">"});
  struct Row {
    const char* name;
    std::string line;
  };
  // Each line is run as a list of its own, so the two texts expected below belong to it alone. On
  // port 1 of the loopback address nothing is expected to listen, so the connection fails without
  // leaving the machine.
  const Row kRows[] = {
      {"blank line", ""},
      {"line without an item id", server_.Url("/product/7.html")},
      {"the hint line of a new job list", harvest::GbkTexts().job_list_hint},
      {"unreachable address", "http://127.0.0.1:1/item/Nowhere/1.html"},
      {"404 page", server_.Url("/item/Gone/404.html")},
      {"another scheme without a port", "ftp://127.0.0.1/item/NoPort/1.html"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Run({row.line}, 2, SaveFolder()),
              (Lines{harvest::GbkTexts().preparing, harvest::GbkTexts().skip_line}));
  }
  EXPECT_EQ(server_.Hits("/product/7.html"), 1);
  EXPECT_EQ(server_.Hits("/desc/7.html"), 1)
      << "both pages fetched, then failed for want of fields";
}

TEST_F(HarvestEndToEnd, MissingSectionsOnlyEmptyTheirPasses) {
  // The counts still ask for two SKU pictures, but sku_list = false wins and the page has no such
  // section. The second product lacks the description address in the same way.
  const std::string no_sku =
      AddProduct({.item_id = "NoSku", .sku = 2, .main = 1, .desc = 1, .sku_list = false});
  const std::string no_desc = AddProduct(
      {.item_id = "NoDesc", .sku = 1, .main = 1, .desc = 1, .desc_url = false});
  const Lines log = Run({no_sku, no_desc}, 2, SaveFolder());
  EXPECT_EQ(FilesIn(SaveFolder() + "NoSku"),
            (std::set<std::string>{"[A]Main_001.jpg", "[C]DESC_001.jpg"}));
  EXPECT_EQ(FilesIn(SaveFolder() + "NoDesc"),
            (std::set<std::string>{"[A]Main_001.jpg", "[B]SKU_001.jpg"}));
  EXPECT_NE(std::find(log.begin(), log.end(), EndText("2", 2)), log.end())
      << "the product without a description still ends with its end line";
}

TEST_F(HarvestEndToEnd, FailedPictureLeavesItsNumberUnused) {
  // The second address stays in the page and only its download fails. A file's number comes from
  // the picture's place in the page, so the third picture keeps 003 and does not move up to 002.
  const std::string url =
      AddProduct({.item_id = "Gap", .main = 3, .missing_pictures = {"m2"}});
  const Lines log = Run({url}, 0, SaveFolder());
  EXPECT_EQ(FilesIn(SaveFolder() + "Gap"),
            (std::set<std::string>{"[A]Main_001.jpg", "[A]Main_003.jpg"}));
  EXPECT_EQ(std::count(log.begin(), log.end(), "DownLoading_Main_ 2 is OK!"), 0);
  EXPECT_EQ(std::count(log.begin(), log.end(), "DownLoading_Main_ 3 is OK!"), 1);
}

// Three digits are the least width, not a limit: the names go from 999 to 1000 without being cut
// or starting again. The page names one address a thousand times and still gives a thousand files,
// so repeated addresses must not be merged.
TEST_F(HarvestEndToEnd, ThousandthPictureIsNumbered1000) {
  // An 8 by 8 picture keeps a thousand downloads and encodings short enough for the 60 seconds
  // that Run allows.
  server_.Set("/img/tiny.jpg", {200, Picture(7, 8), "image/jpeg"});
  std::string list = "[";
  // A comma goes before every entry but the first, so the list is well formed at both ends.
  for (int i = 0; i < 1000; ++i)
    list += (i ? ",\"" : "\"") + server_.Url("/img/tiny.jpg") + "\"";
  server_.Set("/item/Many/1.html",
              {200, "window.runParams.imageBigViewURL=" + list + "];"});
  const Lines log = Run({server_.Url("/item/Many/1.html")}, 0, SaveFolder());
  const std::set<std::string> files = FilesIn(SaveFolder() + "Many");
  EXPECT_EQ(files.size(), 1000u);
  EXPECT_TRUE(files.contains("[A]Main_999.jpg"));
  EXPECT_TRUE(files.contains("[A]Main_1000.jpg"));
  EXPECT_EQ(std::count(log.begin(), log.end(), "DownLoading_Main_ 1000 is OK!"), 1);
}

TEST_F(HarvestEndToEnd, HttpsAnywhereInTheAddressIsFetchedAsHttp) {
  const std::string page =
      "window.runParams.imageBigViewURL=[\"" + server_.Url("/img/x.jpg") + "\"];";
  // The route is named http-page.html while the job line asks for https-page.html. The page is
  // found only if "https" is replaced in the path as well as in the scheme, which is what this
  // test holds fixed.
  server_.Set("/item/Secure/http-page.html", {200, page});
  server_.Set("/img/x.jpg", {200, Picture(3), "image/jpeg"});
  const std::string line = "https://127.0.0.1:" + std::to_string(server_.port()) +
                           "/item/Secure/https-page.html";
  Run({line}, 0, SaveFolder());
  EXPECT_EQ(FilesIn(SaveFolder() + "Secure"), (std::set<std::string>{"[A]Main_001.jpg"}));
}

TEST_F(HarvestEndToEnd, OverlappingRunsKeepTheirOwnTotalsAndFolders) {
  Lines first, second;
  for (int i = 0; i < 3; ++i) {
    first.push_back(AddProduct({.item_id = "One" + std::to_string(i), .main = 2}));
  }
  for (int i = 0; i < 5; ++i) {
    second.push_back(AddProduct({.item_id = "Two" + std::to_string(i), .main = 2}));
  }
  auto first_log = std::make_shared<base::MemoryRunLog>();
  auto second_log = std::make_shared<base::MemoryRunLog>();
  // Both runs are started before either is waited for, so they share the process and the server at
  // the same time. They differ in list length, mode and folder, and a total or path kept in common
  // would show up as a wrong number below.
  std::future<void> first_end = Start(first, 0, SaveFolder("first"), first_log);
  std::future<void> second_end = Start(second, 2, SaveFolder("second"), second_log);
  ASSERT_EQ(first_end.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  ASSERT_EQ(second_end.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  // Each end text must appear exactly once with its own run's total, for example "3 of 3" numbers
  // in the first log and totals of 5 in the second.
  for (int i = 1; i <= 3; ++i) {
    const Lines log = first_log->Lines();
    EXPECT_EQ(std::count(log.begin(), log.end(), EndText(std::to_string(i), 3)), 1);
  }
  for (int i = 1; i <= 5; ++i) {
    const Lines log = second_log->Lines();
    EXPECT_EQ(std::count(log.begin(), log.end(), EndText(std::to_string(i), 5)), 1);
  }
  EXPECT_EQ(FilesIn(SaveFolder("first")).size(), 3u);
  EXPECT_EQ(FilesIn(SaveFolder("second")).size(), 5u);
  // The second run's products also have two main pictures each, so the count alone shows that this
  // product is complete; the folder counts above show that no product went to the other run's
  // folder.
  EXPECT_EQ(FilesIn(SaveFolder("first") + "One2").size(), 2u);
}

TEST_F(HarvestEndToEnd, ASecondRunOnTheSameFolderIsRefusedAndTheFirstLosesNothing) {
  const std::string url = AddProduct(
      {.item_id = "Shared", .main = 4, .delays_ms = {{"m1", 800}, {"m3", 800}}});
  auto first_log = std::make_shared<base::MemoryRunLog>();
  std::future<void> first_end = Start({url}, 0, SaveFolder(), first_log);

  harvest::RunRequest second;
  second.job_list_path = base::SystemPath::FromNative((root_ / "web1.txt").string());
  second.save_folder = base::SystemPath::FromNative(SaveFolder());
  auto second_log = std::make_shared<base::MemoryRunLog>();
  const base::Result<std::size_t> refused = harvest::StartRun(second, second_log);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, base::ErrorCode::kBusy);
  EXPECT_EQ(refused.error().detail, "another run is harvesting into " + SaveFolder());
  EXPECT_TRUE(second_log->Lines().empty()) << "nothing of the second run starts";

  ASSERT_EQ(first_end.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(FilesIn(SaveFolder() + "Shared"),
            (std::set<std::string>{"[A]Main_001.jpg", "[A]Main_002.jpg",
                                   "[A]Main_003.jpg", "[A]Main_004.jpg"}));
  // Once the first has ended, the folder is free again.
  Run({url}, 0, SaveFolder());
}

TEST_F(HarvestEndToEnd, TextsOfConcurrentProductsArriveWhole) {
  Lines lines;
  // Products run side by side, so the order of their texts is not fixed. The test collects every
  // whole text that may occur and checks membership; two texts mixed together would match none of
  // them.
  std::set<std::string> allowed = {harvest::GbkTexts().preparing};
  constexpr int kProducts = 12;
  for (int i = 1; i <= kProducts; ++i) {
    const std::string id = "P" + std::to_string(i);
    lines.push_back(AddProduct({.item_id = id, .sku = 1, .main = 3, .desc = 2}));
    allowed.insert(StartText(std::to_string(i), id));
    allowed.insert(EndText(std::to_string(i), kProducts));
  }
  for (const char* prefix :
       {"DownLoading_SKU_ ", "DownLoading_Main_ ", "DownLoading_DESC_ "}) {
    // The set is wider than needed, as it allows SKU pictures 2 and 3, which no product has. The
    // exact line count below limits what that lets through.
    for (int n = 1; n <= 3; ++n) allowed.insert(prefix + std::to_string(n) + " is OK!");
  }
  const Lines log = Run(lines, 2, SaveFolder());
  // Each product gives a start and an end text, one SKU, three main and two description lines,
  // which is 8. With the preparing text that makes 1 + 12 * 8 = 97 lines.
  EXPECT_EQ(log.size(), 1u + kProducts * (2 + 1 + 3 + 2));
  for (const std::string& text : log) EXPECT_TRUE(allowed.contains(text)) << text;
  EXPECT_EQ(log.front(), harvest::GbkTexts().preparing);
}

TEST_F(HarvestEndToEnd, RunTokenIsReleasedOnceAfterTheLastLine) {
  std::mutex mutex;
  std::vector<std::size_t> freed_at;  // log size when "Object Free" was written
  std::shared_ptr<base::MemoryRunLog> log = std::make_shared<base::MemoryRunLog>();
  // The lambda holds log by reference, so it measures whichever log the variable points to when
  // the text is written. The vector has its own lock because the text may come from a thread of
  // the run.
  base::SetDebugOutputObserver([&](std::string_view text) {
    if (text == "Object Free") {
      std::lock_guard lock(mutex);
      freed_at.push_back(log->Lines().size());
    }
  });
  const std::string url = AddProduct({.item_id = "Token", .main = 2});
  ASSERT_EQ(Start({url, url}, 0, SaveFolder(), log).wait_for(std::chrono::seconds(60)),
            std::future_status::ready);
  // Taken after the run has ended, so it is the final number of lines. The first entry of freed_at
  // has to equal it, which means that no line was logged after the release.
  const std::size_t full = log->Lines().size();
  auto empty_log = std::make_shared<base::MemoryRunLog>();
  // From here on the observer measures the second log. This may happen only after the first run
  // has ended, or its release would be counted against the wrong log.
  log = empty_log;
  ASSERT_EQ(Start({}, 0, SaveFolder(), empty_log).wait_for(std::chrono::seconds(60)),
            std::future_status::ready);
  // The observer refers to local variables, so it has to be taken off before they go out of scope.
  base::SetDebugOutputObserver(nullptr);
  // Exactly two entries means one release per run, also for the list with two lines. The empty run
  // has logged just the preparing text by then, hence the 1.
  EXPECT_EQ(freed_at, (std::vector<std::size_t>{full, 1}));
  EXPECT_EQ(empty_log->Lines(), Lines{harvest::GbkTexts().preparing});
}

TEST_F(HarvestEndToEnd, MissingJobListStartsNothingAndLeavesTheLog) {
  auto log = std::make_shared<base::MemoryRunLog>();
  log->AppendLog("earlier line");
  const std::string path = (root_ / "missing.txt").string();
  // A start that fails must not call the end callback; if it does, ADD_FAILURE records it. A
  // caller thus learns of the failure from the result alone.
  base::Result<std::size_t> started =
      harvest::StartRun(Request(path), log, [] { ADD_FAILURE(); });
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error().detail,
            "Cannot open file \"" + path + "\". No such file or directory");
  // The earlier line must still be there by itself: the failed start neither clears the log nor
  // writes the preparing text.
  EXPECT_EQ(log->Lines(), Lines{"earlier line"});
}

// Several pictures of a product in flight: the log still tells them in page order, each
// once it is stored, with the numbers and gaps of one picture after the other.
TEST_F(HarvestEndToEnd, PicturesInFlightAreLoggedInPageOrder) {
  reading_ = harvest::Reading::kCurrent;
  struct Row {
    const char* name;
    ProductSpec product;
    Lines pictures;
    std::set<std::string> files;
    // A file the server let the harvest store well before another that comes earlier
    // in the log; empty when the row has no such pair.
    std::string stored_first = "", stored_last = "";
  };
  const Row kRows[] = {
      {"answers in reverse order of the requests",
       {.item_id = "Reverse",
        .sku = 1,
        .main = 3,
        .delays_ms = {{"s1", 400}, {"m1", 300}, {"m2", 200}, {"m3", 100}}},
       {"DownLoading_SKU_ 1 is OK!", "DownLoading_Main_ 1 is OK!",
        "DownLoading_Main_ 2 is OK!", "DownLoading_Main_ 3 is OK!"},
       {"[B]SKU_001.jpg", "[A]Main_001.jpg", "[A]Main_002.jpg", "[A]Main_003.jpg"},
       "[A]Main_003.jpg",
       "[B]SKU_001.jpg"},
      {"a failed picture in the middle, answered last",
       {.item_id = "Gap",
        .main = 4,
        .missing_pictures = {"m2"},
        .delays_ms = {{"m1", 100}, {"m2", 300}}},
       {"DownLoading_Main_ 1 is OK!",
        "DownLoading_Main_ 2" + harvest::UserTexts().picture_failed +
            harvest::FailureCause({base::Cause::kHttpStatus, 404}, ""),
        "DownLoading_Main_ 3 is OK!", "DownLoading_Main_ 4 is OK!"},
       {"[A]Main_001.jpg", "[A]Main_003.jpg", "[A]Main_004.jpg"}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const std::string url = AddProduct(row.product);
    const std::string save = SaveFolder(row.product.item_id);
    const harvest::Texts& t = harvest::UserTexts();
    Lines want = {t.preparing, StartText("1", row.product.item_id, t)};
    // The current reading's picture lines carry the product's line.
    for (const std::string& picture : row.pictures) want.push_back(LineTag(1) + picture);
    want.push_back(CurrentEndText("1", 1, 1, t));
    EXPECT_EQ(Run({url}, 0, save), want);
    EXPECT_EQ(FilesIn(save + row.product.item_id), row.files);
    if (!row.stored_first.empty()) {
      const std::string folder = save + row.product.item_id + "/";
      EXPECT_LT(fs::last_write_time(folder + row.stored_first),
                fs::last_write_time(folder + row.stored_last))
          << "the answers came in reverse order";
    }
  }
}

TEST_F(HarvestEndToEnd, OneConnectionRequestsInTodaysOrder) {
  const std::string url = AddProduct({.item_id = "Order",
                                      .sku = 2,
                                      .main = 2,
                                      .desc = 2,
                                      .delays_ms = {{"s1", 50}, {"m1", 30}}});
  // The next product's page waits for the last picture of the one before, however
  // late that comes.
  const std::string next =
      AddProduct({.item_id = "Next", .main = 1, .delays_ms = {{"m1", 20}}});
  // A product's page comes first, then its description page, then the pictures by kind: SKU, main,
  // description. The second product's page follows only after all eight requests of the first.
  const std::vector<std::string> kToday = {
      "/item/Order/1005.html", "/desc/Order.html",  "/img/Order_s1.jpg",
      "/img/Order_s2.jpg",     "/img/Order_m1.jpg", "/img/Order_m2.jpg",
      "/img/Order_d1.jpg",     "/img/Order_d2.jpg", "/item/Next/1005.html",
      "/desc/Next.html",       "/img/Next_m1.jpg"};
  struct Row {
    const char* name;
    harvest::Reading reading;
    int connections;
  };
  // The second row allows four connections on purpose: the legacy reading must give the same order
  // as a single connection does.
  const Row kRows[] = {
      {"one connection", harvest::Reading::kCurrent, 1},
      {"legacy reading, whatever the connections", harvest::Reading::kLegacy, 4},
  };
  std::size_t seen = 0;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    reading_ = row.reading;
    connections_ = row.connections;
    jobs_ = 1;
    // The number of requests seen so far names the folder, so the two rows store into "0" and "11"
    // and stay apart.
    Run({url, next}, 2, SaveFolder(std::to_string(seen)));
    const std::vector<std::string> requests = server_.Requests();
    // The server keeps the requests of both rows, so only those after the ones already counted are
    // compared.
    EXPECT_EQ(std::vector<std::string>(requests.begin() + seen, requests.end()), kToday);
    seen = requests.size();
  }
}

// Connecting ahead to the picture hosts leaves every outcome as it was, a known host
// that refuses every connection included.
TEST_F(HarvestEndToEnd, WarmingUpThePictureHostsChangesNoOutcome) {
  const std::string url = AddProduct({.item_id = "Warm", .sku = 2, .main = 3, .desc = 2});
  reading_ = harvest::Reading::kCurrent;
  struct Row {
    const char* name;
    bool warm_up;
    std::vector<std::string> known;
  };
  const Row kRows[] = {
      {"no warm-up", false, {}},
      {"the page's host", true, {}},
      // Nothing listens on port 1 of the loopback address: the connection is refused.
      {"and a known host that refuses", true, {"http://127.0.0.1:1/"}},
      {"the page's host known too", true, {server_.Url("/")}},
  };
  Lines first_log;
  std::set<std::string> first_files;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    warm_up_ = row.warm_up;
    picture_hosts_ = row.known;
    const std::string folder = SaveFolder(row.name);
    const Lines log = Run({url}, 2, folder);
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
      if (entry.is_regular_file() && entry.path().extension() == ".jpg")
        files.insert(fs::relative(entry.path(), folder).string());
    EXPECT_EQ(files.size(), 7u);
    if (first_log.empty()) {
      first_log = log;
      first_files = files;
      continue;
    }
    EXPECT_EQ(log, first_log);
    EXPECT_EQ(files, first_files);
  }
}

// The warm-up goes out with the pictures' own options (their routes among them), on
// the loop thread that takes them, so that the first picture rides its connection
// rather than opening one: the picture host sees one connection carry the HEAD and the
// GET. The product page, or its description page, is held until the HEAD is in, so
// that it goes first however slow the machine; one connection per host leaves one
// loop thread for the pictures. Each row has a host of its own: a loop thread that
// spoke to a host lately sends it no warm-up.
TEST_F(HarvestEndToEnd, TheFirstPictureRidesTheWarmUpsConnection) {
  const std::string picture = Picture(7);
  reading_ = harvest::Reading::kCurrent;
  connections_ = 1;
  host_connections_ = 1;
  struct Row {
    const char* name;
    std::string host;
    bool known;             // warmed as the run starts, else as the page is read
    bool hold_description;  // else the product page is held
    const char* head;       // the warm-up's request line
  };
  const Row kRows[] = {
      {"a known host, as the run starts", "ae01.alicdn.com", true, false, "HEAD / "},
      {"the page's host, as the page is read", "ae02.alicdn.com", false, true,
       "HEAD /img/a.jpg "},
  };
  // The process's loop outlives the test: a repeat of it gets hosts of its own too.
  static int repeats = 0;
  const std::string repeat = std::to_string(++repeats);
  int run = 0;
  for (Row row : kRows) {
    SCOPED_TRACE(row.name);
    row.host = repeat + "." + row.host;
    net::ScriptedServer pictures([&picture](net::ScriptedServer::Connection& connection) {
      while (const std::optional<std::string> request = connection.ReadRequest()) {
        const std::string head =
            "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n"
            "Content-Length: " +
            std::to_string(picture.size()) + "\r\n\r\n";
        connection.Send(request->starts_with("HEAD ") ? head : head + picture);
      }
    });
    routes_ = {{.host = row.host, .loopback_port = pictures.port()}};
    picture_hosts_.clear();
    if (row.known) picture_hosts_.push_back("http://" + row.host + "/");
    const std::string id = "Ride" + std::to_string(++run);
    const std::string page_path = "/item/" + id + "/1005.html";
    const std::string desc_path = "/desc/" + id + ".html";
    server_.Set(page_path, {.body = "<script>\nwindow.runParams.imageBigViewURL=["
                                    "\"http://" +
                                    row.host +
                                    "/img/a.jpg\"];\n"
                                    "window.runParams.detailDesc=\"" +
                                    server_.Url(desc_path) + "\";\n</script>\n",
                            .held = !row.hold_description});
    server_.Set(desc_path, {.body = "<div>描述</div>", .held = row.hold_description});
    auto log = std::make_shared<base::MemoryRunLog>();
    const std::string folder = SaveFolder(id);
    std::future<void> ended = Start({server_.Url(page_path)}, 2, folder, log);
    ASSERT_TRUE(pictures.WaitForRequests(1));
    server_.Release(row.hold_description ? desc_path : page_path);
    ASSERT_EQ(ended.wait_for(std::chrono::minutes(3)), std::future_status::ready);

    EXPECT_TRUE(fs::is_regular_file(fs::path(folder) / id / "[A]Main_001.jpg"));
    const std::vector<std::string> requests = pictures.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].starts_with(row.head)) << requests[0];
    EXPECT_TRUE(requests[1].starts_with("GET /img/a.jpg ")) << requests[1];
    EXPECT_EQ(pictures.Connections(), 1);
  }
}

// A line's own fields once named "../.." as the item id, and the pictures landed two
// levels above the save folder; a 539 KB line made thousands of folders.
TEST_F(HarvestEndToEnd, NoLineWritesOutsideItsProductsFolder) {
  const std::string url = AddProduct({.item_id = "Hostile", .main = 1});
  std::string long_line = url;
  while (long_line.size() <= harvest::kMaxItemLineBytes) long_line += "&item/x/";
  for (harvest::Reading reading :
       {harvest::Reading::kLegacy, harvest::Reading::kCurrent}) {
    SCOPED_TRACE(reading == harvest::Reading::kLegacy ? "legacy" : "current");
    fs::remove_all(root_);
    reading_ = reading;
    const fs::path save = root_ / "a" / "b" / "images";
    fs::create_directories(save);
    const Lines log = Run({url + "&1&../..&2", long_line}, 0, save.string() + "/");
    std::set<std::string> folders_outside, files;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      const std::string relative = fs::relative(entry.path(), root_).string();
      if (relative.starts_with("web")) continue;  // the job lists
      if (entry.is_directory() && !relative.starts_with("a/b/images"))
        folders_outside.insert(relative);
      // The run's own lock and CSV stay beside the product folders.
      const std::string name = entry.path().filename().string();
      if (entry.path().parent_path() == save &&
          (name == harvest::kRunLockName || name.starts_with("velmar-run-")))
        continue;
      if (!entry.is_directory()) files.insert(relative);
    }
    EXPECT_EQ(folders_outside, (std::set<std::string>{"a", "a/b"}));
    EXPECT_EQ(files, std::set<std::string>{});
    const std::string& skip = harvest::GbkTexts().skip_line;
    if (reading == harvest::Reading::kLegacy) {
      EXPECT_EQ(log, (Lines{harvest::GbkTexts().preparing, skip, skip}));
    } else {
      // The current reading names each refused line and its cause. The two lines
      // are refused at once, side by side, so either may be logged first.
      ASSERT_EQ(log.size(), 3u);
      EXPECT_EQ(log[0], harvest::UserTexts().preparing);
      std::vector<std::string> refused = {log[1], log[2]};
      std::sort(refused.begin(), refused.end());
      EXPECT_TRUE(refused[0].starts_with("[第1行] ")) << refused[0];
      EXPECT_TRUE(refused[1].starts_with("[第2行] ")) << refused[1];
    }
  }
}

TEST_F(HarvestEndToEnd, StopWithTransfersInFlightLeavesNoTemporaryFile) {
  reading_ = harvest::Reading::kCurrent;
  std::atomic<bool> stop{false};
  stop_ = &stop;
  // The pictures are held until the server ends: only the stop can end the run.
  std::set<std::string> held;
  std::vector<std::string> pictures;
  for (int i = 1; i <= 6; ++i) {
    held.insert("m" + std::to_string(i));
    pictures.push_back("/img/Stopped_m" + std::to_string(i) + ".jpg");
  }
  const std::string url =
      AddProduct({.item_id = "Stopped", .main = 6, .held_pictures = held});
  auto log = std::make_shared<base::MemoryRunLog>();
  std::future<void> ended = Start({url}, 0, SaveFolder(), log);
  auto in_flight = [&] {
    int hits = 0;
    for (const std::string& picture : pictures) hits += server_.Hits(picture);
    return hits;
  };
  ASSERT_TRUE(server_.WaitForHits(pictures, 4));
  ASSERT_EQ(in_flight(), 4) << "four downloads in flight, the other two waiting";
  stop = true;
  ASSERT_EQ(ended.wait_for(std::chrono::minutes(2)), std::future_status::ready);
  EXPECT_EQ(in_flight(), 4);
  EXPECT_EQ(FilesIn(SaveFolder() + "Stopped"), std::set<std::string>{});
  for (const std::string& line : log->Lines()) EXPECT_FALSE(line.ends_with(" is OK!"));
}

// A product the stop ends after some of its pictures were stored says so, in the log,
// the CSV and its end; its record lets the next run fetch only the rest.
TEST_F(HarvestEndToEnd,
       AProductStoppedHalfwaySaysWhatWasStoredAndTheNextRunFetchesTheRest) {
  reading_ = harvest::Reading::kCurrent;
  std::atomic<bool> stop{false};
  // The stop comes as the second picture is reported; the last four are held until
  // then, so only the stop can end the product.
  struct StopAtSecond : harvest::RunObserver {
    explicit StopAtSecond(std::atomic<bool>& stop) : stop(stop) {}
    void OnPicture(const harvest::PictureDone& e) override {
      if (e.stored && ++stored == 2) stop = true;
    }
    void OnItemEnd(const harvest::ItemEnded& e) override { end = e; }
    std::atomic<bool>& stop;
    int stored = 0;
    harvest::ItemEnded end;
  };
  const std::set<std::string> held = {"m3", "m4", "m5", "m6"};
  const std::string url =
      AddProduct({.item_id = "Halfway", .main = 6, .held_pictures = held});
  const fs::path list = root_ / "halfway.txt";
  std::ofstream(list, std::ios::binary) << url << "\r\n";
  harvest::RunRequest request = Request(list.string());
  request.target = harvest::HarvestTarget::kMain;
  request.stop = &stop;
  request.connections = 2;  // the first two alone in flight
  auto stopper = std::make_shared<StopAtSecond>(stop);
  request.observers.push_back(stopper);
  auto log = std::make_shared<base::MemoryRunLog>();
  auto ended = std::make_shared<std::promise<void>>();
  std::future<void> done = ended->get_future();
  ASSERT_TRUE(harvest::StartRun(request, log, [ended] { ended->set_value(); }));
  ASSERT_EQ(done.wait_for(std::chrono::minutes(2)), std::future_status::ready);

  const harvest::ItemEnded& end = stopper->end;
  EXPECT_EQ(harvest::OutcomeName(end.outcome), "failed");
  EXPECT_EQ(end.cause_code.cause, base::Cause::kStopped);
  EXPECT_EQ(end.main, 2);
  EXPECT_EQ(end.error, "stopped with 2 pictures stored; the next run fetches the rest");
  const harvest::Texts& t = harvest::UserTexts();
  const std::vector<std::string> lines = log->Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      LineTag(1) + t.item_stopped_intro + "2" + t.item_stopped_outro),
            lines.end());
  for (const std::string& line : lines)
    EXPECT_EQ(line.find(t.item_failed), std::string::npos) << line;
  std::string csv;
  for (const auto& entry : fs::directory_iterator(SaveFolder()))
    if (entry.path().filename().string().starts_with("velmar-run-"))
      csv = ReadFile(entry.path());
  EXPECT_NE(csv.find(",failed,0,2,0,0,"), std::string::npos) << csv;
  EXPECT_NE(csv.find(t.item_stopped_intro + "2" + t.item_stopped_outro + ",stopped,"),
            std::string::npos)
      << csv;

  for (const std::string& name : held) server_.Release("/img/Halfway_" + name + ".jpg");
  const int first_hits =
      server_.Hits("/img/Halfway_m1.jpg") + server_.Hits("/img/Halfway_m2.jpg");
  request.stop = nullptr;
  request.observers.clear();
  const harvest::ItemEnded again = RunOne(url, request);
  EXPECT_EQ(harvest::OutcomeName(again.outcome), "harvested") << again.error;
  EXPECT_EQ(again.main, 6);
  EXPECT_EQ(again.kept, 2);
  EXPECT_EQ(server_.Hits("/img/Halfway_m1.jpg") + server_.Hits("/img/Halfway_m2.jpg"),
            first_hits);
}

}  // namespace

namespace {

// Whether the pixel rows of `a` and `b` differ anywhere in [first, last).
bool RowsDiffer(const imaging::Raster& a, const imaging::Raster& b, int first, int last) {
  // The pixels are read as tightly packed rows of width times components values. Both rasters must
  // have the same width and component count and at least `last` rows, since only the sizes of `a`
  // are used for the index.
  const std::size_t row = static_cast<std::size_t>(a.width) * a.components;
  for (int y = first; y < last; ++y) {
    for (std::size_t x = 0; x < row; ++x) {
      const std::size_t at = static_cast<std::size_t>(y) * row + x;
      if (a.pixels[at] != b.pixels[at]) return true;
    }
  }
  return false;
}

}  // namespace

TEST_F(HarvestEndToEnd, CaptionIsDrawnInItsBandAndNowhereElse) {
  const int size = 640;
  const std::string served = Picture(5, size);
  server_.Set("/img/big.jpg", {200, served, "image/jpeg"});
  server_.Set("/item/Big/1.html", {200, "window.runParams.imageBigViewURL=[\"" +
                                            server_.Url("/img/big.jpg") + "\"];"});
  // The same picture re-encoded without a caption: what a run would store if the
  // stamping drew nothing.
  const imaging::Raster plain =
      imaging::DecodeJpeg(
          imaging::EncodeJpeg(imaging::DecodeJpeg(served).value(), 90).value())
          .value();
  std::map<std::string, imaging::Raster> stored;
  for (const std::string caption : {"ABC", "XYZ"}) {
    const fs::path list = root_ / ("web-" + caption + ".txt");
    std::ofstream(list, std::ios::binary) << server_.Url("/item/Big/1.html") << "\r\n";
    harvest::RunRequest request = Request(list.string());
    request.save_folder = base::SystemPath::FromNative(SaveFolder(caption));
    request.caption = caption;
    auto log = std::make_shared<base::MemoryRunLog>();
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> done = ended->get_future();
    ASSERT_TRUE(harvest::StartRun(request, log, [ended] { ended->set_value(); }));
    ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    stored[caption] = imaging::DecodeJpeg(
                          ReadFile(request.save_folder.native() + "Big/[A]Main_001.jpg"))
                          .value();
  }
  // The caption's cell starts at (H - 30) / 2 = 305 and is one em (27 px) high; rows
  // well away from it keep the plain re-encode's pixels.
  for (const auto& [caption, picture] : stored) {
    SCOPED_TRACE(caption);
    ASSERT_EQ(picture.width, size);
    EXPECT_TRUE(RowsDiffer(picture, plain, 300, 340)) << "the caption band is drawn";
    EXPECT_FALSE(RowsDiffer(picture, plain, 0, 280)) << "above the band";
    EXPECT_FALSE(RowsDiffer(picture, plain, 360, size)) << "below the band";
  }
  EXPECT_TRUE(RowsDiffer(stored["ABC"], stored["XYZ"], 300, 340))
      << "the caption's text reaches the pixels";
}

// A seller listing on Shopee with the caption on the description pictures only: main
// and SKU pictures come out 1200 x 1200 on white without the caption, at most eight
// main ones, description pictures keep their shape and carry it, each under 2 MiB.
TEST_F(HarvestEndToEnd, ShopPresetShapesMainAndSkuPicturesAndCaptionsOnlyDescription) {
  reading_ = harvest::Reading::kCurrent;
  const std::string url = AddProduct({.item_id = "Shop", .sku = 1, .main = 9, .desc = 1});
  const std::string main = Picture(101, 800);
  server_.Set("/img/Shop_m1.jpg", {200, main, "image/jpeg"});
  server_.Set("/img/Shop_s1.jpg",
              {200, imaging::EncodeJpeg(imaging::SyntheticPhoto(220, 220, 1), 90).value(),
               "image/jpeg"});
  server_.Set(
      "/img/Shop_d1.jpg",
      {200, imaging::EncodeJpeg(imaging::SyntheticPhoto(750, 1500, 2), 90).value(),
       "image/jpeg"});
  std::map<std::string, std::map<std::string, std::string>> stored;  // by caption kinds
  for (const std::string kinds : {"desc", "none"}) {
    harvest::RunRequest request = Request("");
    request.reading = reading_;
    request.target = harvest::HarvestTarget::kAll;
    request.save_folder = base::SystemPath::FromNative(SaveFolder(kinds));
    ASSERT_TRUE(harvest::ApplyPictureSettings(
        request.pictures, {{"caption-on", kinds}, {"preset", "shopee"}}));
    const harvest::ItemEnded end = RunOne(url, request);
    EXPECT_EQ(harvest::OutcomeName(end.outcome), std::string("harvested")) << end.error;
    EXPECT_EQ(end.main, 8) << "Shopee and Lazada take eight";
    // The 48-pixel main pictures and the SKU thumbnail are stored, and named.
    const std::vector<std::string> small = {
        "[B]SKU_001.jpg",  "[A]Main_002.jpg", "[A]Main_003.jpg", "[A]Main_004.jpg",
        "[A]Main_005.jpg", "[A]Main_006.jpg", "[A]Main_007.jpg", "[A]Main_008.jpg"};
    EXPECT_EQ(end.low_resolution, small);
    for (const std::string& name : FilesIn(request.save_folder.native() + "Shop/"))
      stored[kinds][name] = ReadFile(request.save_folder.native() + "Shop/" + name);
  }
  const std::map<std::string, std::string>& files = stored["desc"];
  ASSERT_EQ(files.size(), 10u);
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    EXPECT_LT(bytes.size(), 2u << 20);
    const imaging::Raster picture = imaging::DecodeJpeg(bytes).value();
    if (name.starts_with("[C]")) {
      EXPECT_EQ(picture.width, 750);
      EXPECT_EQ(picture.height, 1500);
      EXPECT_NE(bytes, stored["none"].at(name)) << "the caption is drawn";
      continue;
    }
    EXPECT_EQ(picture.width, 1200);
    EXPECT_EQ(picture.height, 1200);
    EXPECT_EQ(bytes, stored["none"].at(name)) << "no caption on main and SKU pictures";
    // Padded on white: the SKU thumbnail is centred, never enlarged.
    if (name.starts_with("[B]")) {
      for (int at : {0, 480, 720, 1199}) {
        const unsigned char* p = &picture.pixels[(std::size_t(at) * 1200 + at) * 3];
        if (at == 0 || at == 1199) {
          EXPECT_GE(p[0], 250);
          EXPECT_GE(p[2], 250);
        }
      }
      const unsigned char* inside = &picture.pixels[(std::size_t(600) * 1200 + 600) * 3];
      EXPECT_FALSE(inside[0] >= 250 && inside[1] >= 250 && inside[2] >= 250);
      const unsigned char* beside = &picture.pixels[(std::size_t(600) * 1200 + 480) * 3];
      EXPECT_GE(beside[1], 250) << "white beside the 220-pixel thumbnail";
    }
  }
}

TEST_F(HarvestEndToEnd, AKindWithoutCaptionKeepsAJpegByteForByte) {
  reading_ = harvest::Reading::kCurrent;
  const std::string url = AddProduct({.item_id = "Kept", .main = 1, .desc = 1});
  harvest::RunRequest request = Request("");
  request.reading = reading_;
  request.target = harvest::HarvestTarget::kAll;
  ASSERT_TRUE(harvest::ApplyPictureSettings(request.pictures, {{"caption-on", "desc"}}));
  const harvest::ItemEnded end = RunOne(url, request);
  EXPECT_EQ(end.main, 1);
  EXPECT_EQ(ReadFile(SaveFolder() + "Kept/[A]Main_001.jpg"), Picture(101));
  EXPECT_NE(ReadFile(SaveFolder() + "Kept/[C]DESC_001.jpg"), Picture(201));

  // The record's fingerprint covers the caption's style and the picture settings:
  // the same choice again is done, another one redoes the pictures.
  EXPECT_EQ(harvest::OutcomeName(RunOne(url, request).outcome), std::string("skipped"));
  imaging::CaptionStyle blue = imaging::DefaultCaptionStyle(request.caption);
  blue.colour = {0, 0, 255};
  request.caption_style = std::make_shared<const imaging::CaptionStyle>(blue);
  EXPECT_EQ(harvest::OutcomeName(RunOne(url, request).outcome), std::string("harvested"));
  EXPECT_EQ(harvest::OutcomeName(RunOne(url, request).outcome), std::string("skipped"));
  ASSERT_TRUE(harvest::ApplyPictureSettings(request.pictures, {{"preset", "ozon"}}));
  EXPECT_EQ(harvest::OutcomeName(RunOne(url, request).outcome), std::string("harvested"));
  EXPECT_EQ(
      imaging::DecodeJpeg(ReadFile(SaveFolder() + "Kept/[A]Main_001.jpg")).value().height,
      1200);
}

TEST_F(HarvestEndToEnd, FailedDownloadLeavesAnEarlierRunsPictureByteForByte) {
  const std::string url =
      AddProduct({.item_id = "Again", .main = 3, .missing_pictures = {"m2"}});
  fs::create_directories(SaveFolder() + "Again");
  // Seed 77 is used for none of this product's pictures, which have 101 to 103, so these bytes
  // cannot have come from the server in this run.
  const std::string earlier = Picture(77);
  std::ofstream(SaveFolder() + "Again/[A]Main_002.jpg", std::ios::binary) << earlier;
  Run({url}, 0, SaveFolder());
  EXPECT_EQ(ReadFile(SaveFolder() + "Again/[A]Main_002.jpg"), earlier)
      << "a picture this run did not download is never stamped again";
  EXPECT_EQ(FilesIn(SaveFolder() + "Again"),
            (std::set<std::string>{"[A]Main_001.jpg", "[A]Main_002.jpg", "[A]Main_003.jpg"}))
      << "and no temporary file is left";
}

// The legacy reading once stored whatever a 200 brought over a good picture and
// logged it "is OK!". Now such an answer is a failed download: no line, the earlier
// picture byte for byte.
TEST_F(HarvestEndToEnd, LegacyReadingNeverReplacesAPictureWithJunk) {
  // All five pictures are first served as good ones, and the loop below replaces the answers of
  // the first four. The fifth stays good and shows that the run goes on after the failures.
  const std::string url = AddProduct({.item_id = "Junk", .main = 5});
  const std::string whole = Picture(5);
  // Four bodies that are no whole picture, each sent with status 200 and an image type: a page of
  // text, nothing at all, some bytes with a given length because they contain zeros, and the first
  // half of a real JPEG, which starts correctly and can only be told by its missing end.
  const std::string kJunk[] = {
      "<html><body>Access denied</body></html>", "",
      std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xcb\x48\xcd", 13),
      whole.substr(0, whole.size() / 2)};
  fs::create_directories(SaveFolder() + "Junk");
  for (int i = 1; i <= 4; ++i) {
    server_.Set("/img/Junk_m" + std::to_string(i) + ".jpg", {200, kJunk[i - 1], "image/jpeg"});
    // Each junk answer meets an earlier picture under the very name it would be stored as. Seeds
    // 71 to 74 make the four differ, so a mix-up between them would show.
    std::ofstream(SaveFolder() + "Junk/[A]Main_00" + std::to_string(i) + ".jpg",
                  std::ios::binary)
        << Picture(70 + i);
  }
  const Lines log = Run({url}, 0, SaveFolder());
  for (int i = 1; i <= 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ReadFile(SaveFolder() + "Junk/[A]Main_00" + std::to_string(i) + ".jpg"),
              Picture(70 + i));
    EXPECT_EQ(std::count(log.begin(), log.end(),
                         "DownLoading_Main_ " + std::to_string(i) + " is OK!"),
              0);
  }
  EXPECT_EQ(std::count(log.begin(), log.end(), "DownLoading_Main_ 5 is OK!"), 1);
  // The four earlier pictures and the fifth from this run make five; a temporary file would be a
  // sixth.
  EXPECT_EQ(FilesIn(SaveFolder() + "Junk").size(), 5u) << "no temporary file is left";
}

// Every product folder is swept, also one the job list no longer names, but only of
// the temporaries whose process has ended: 99999999 is past any process id, while
// this process, whose id a running harvest's temporaries carry, runs.
TEST_F(HarvestEndToEnd, TemporariesOfAKilledRunAreRemovedAtTheNextStart) {
  const std::string url = AddProduct({.item_id = "Killed", .main = 1});
  // The name has the same form as the temporaries of a dead process, but with the id of this
  // running one. It must survive the sweep.
  const std::string live = ".part-" + std::to_string(getpid()) + "-5";
  for (const char* folder : {"Killed", "NotListed"}) {
    fs::create_directories(SaveFolder() + folder);
    // Two names belong to a process that has ended and must go. "notes.part-one" has no process id
    // after ".part-" and a finished picture has no such ending at all, so both must stay.
    for (const std::string& name : std::vector<std::string>{
             "[A]Main_001.jpg.part-99999999-0", "[C]DESC_009.jpg.part-99999999-17",
          "notes.part-one", "[A]Main_007.jpg", "[B]SKU_002.jpg" + live}) {
      std::ofstream(SaveFolder() + folder + "/" + name) << "x";
    }
  }
  Run({url}, 0, SaveFolder());
  // Main_001 appears here because the run stored it anew, not because its old temporary was kept.
  // The folder that is not listed has no such file.
  EXPECT_EQ(FilesIn(SaveFolder() + "Killed"),
            (std::set<std::string>{"[A]Main_001.jpg", "[A]Main_007.jpg", "notes.part-one",
                                   "[B]SKU_002.jpg" + live}));
  EXPECT_EQ(FilesIn(SaveFolder() + "NotListed"),
            (std::set<std::string>{"[A]Main_007.jpg", "notes.part-one",
                                   "[B]SKU_002.jpg" + live}));
}

// Sellers paste one product's address in several forms; it is harvested once, and each
// later line says which line harvests it.
TEST_F(HarvestEndToEnd, OneProductOnSeveralLinesIsHarvestedOnce) {
  reading_ = harvest::Reading::kCurrent;
  const std::string other = AddProduct({.item_id = "Other", .main = 1});
  // Today's address form, whose query and fragment the reading drops.
  std::string list_json;
  for (const char* name : {"m1", "m2"}) {
    const std::string path = std::string("/img/Once_") + name + ".jpg";
    server_.Set(path, {200, Picture(7), "image/jpeg"});
    list_json +=
        std::string(list_json.empty() ? "" : ",") + "\"" + server_.Url(path) + "\"";
  }
  server_.Set(
      "/item/1003.html",
      {200,
       "<script>\r\n window.runParams = {\r\n data: {\"imageModule\":{"
       "\"imagePathList\":[" +
           list_json + "]},\"skuModule\":{}},\r\n csrfToken: 'x'\r\n };\r\n</script>"});
  const std::string once = server_.Url("/item/1003.html");
  const std::string host_variant =
      "http://localhost:" + std::to_string(server_.port()) + "/item/1003.html";
  const fs::path list = root_ / "once.txt";
  std::ofstream(list, std::ios::binary) << other << "\r\n"
                                        << once << "\r\n"
                                        << once << "?spm=a2g0o.1\r\n"
                                        << once << "#nav\r\n"
                                        << host_variant << "\r\n";
  auto recorder = std::make_shared<testing_support::ItemEnds>();
  harvest::RunRequest request = Request(list.string());
  request.observers = {recorder};
  auto log = std::make_shared<base::MemoryRunLog>();
  auto ended = std::make_shared<std::promise<void>>();
  std::future<void> done = ended->get_future();
  ASSERT_TRUE(harvest::StartRun(request, log, [ended] { ended->set_value(); }));
  ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);

  const std::map<std::size_t, harvest::ItemEnded> ends = recorder->ends();
  ASSERT_EQ(ends.size(), 5u);
  EXPECT_EQ(ends.at(1).outcome, harvest::ItemOutcome::kHarvested);
  EXPECT_EQ(ends.at(2).outcome, harvest::ItemOutcome::kHarvested);
  EXPECT_EQ(ends.at(2).main, 2);
  for (std::size_t line = 3; line <= 5; ++line) {
    SCOPED_TRACE("line " + std::to_string(line));
    const harvest::ItemEnded& end = ends.at(line);
    EXPECT_EQ(end.outcome, harvest::ItemOutcome::kSkipped);
    EXPECT_EQ(end.same_as, 2u);
    EXPECT_EQ(end.item_id, "1003");
    EXPECT_EQ(end.error, "the same product as line 2");
  }
  EXPECT_EQ(server_.Hits("/item/1003.html"), 1);
  EXPECT_EQ(server_.Hits("/img/Once_m1.jpg") + server_.Hits("/img/Once_m2.jpg"), 2);
  const harvest::Texts& t = harvest::UserTexts();
  const Lines lines = log->Lines();
  for (const char* line : {"3", "4", "5"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        t.item_intro + line + t.item_outro + t.same_product_intro + "2" +
                            t.same_product_outro),
              lines.end())
        << line;
  }
  // The run's CSV has a row for every line.
  std::string csv;
  for (const auto& entry : fs::directory_iterator(SaveFolder()))
    if (entry.path().filename().string().starts_with("velmar-run-"))
      csv = ReadFile(entry.path());
  for (const char* row : {"\r\n3,", "\r\n4,", "\r\n5,"}) {
    const std::size_t at = csv.find(row);
    ASSERT_NE(at, std::string::npos) << row << csv;
    const std::string text = csv.substr(at, csv.find("\r\n", at + 2) - at);
    EXPECT_NE(text.find(",skipped,"), std::string::npos) << text;
    EXPECT_NE(text.find(",skipped,0,0,0,0,"), std::string::npos) << text;
    EXPECT_NE(text.find(",same-product,"), std::string::npos) << text;
  }
}

TEST_F(HarvestEndToEnd, EventsTellEachProductsOutcomeAndCounts) {
  struct Recorder : harvest::RunObserver {
    void OnRunStart(const harvest::RunStarted& e) override {
      std::lock_guard lock(mutex);
      total = e.total;
    }
    void OnPicture(const harvest::PictureDone& e) override {
      std::lock_guard lock(mutex);
      pictures.push_back(e);
    }
    void OnItemEnd(const harvest::ItemEnded& e) override {
      std::lock_guard lock(mutex);
      ends[e.line] = e;
    }
    void OnRunEnd(const harvest::RunEnded& e) override {
      std::lock_guard lock(mutex);
      end = e;
    }
    std::mutex mutex;
    std::size_t total = 0;
    std::vector<harvest::PictureDone> pictures;
    std::map<std::size_t, harvest::ItemEnded> ends;
    harvest::RunEnded end;
  };
  const std::string whole = AddProduct({.item_id = "Whole", .sku = 1, .main = 2});
  const std::string gap =
      AddProduct({.item_id = "Holes", .main = 2, .missing_pictures = {"m1"}});
  const fs::path list = root_ / "events.txt";
  std::ofstream(list, std::ios::binary)
      << whole << "\r\n\r\n" << gap << "\r\nhttp://127.0.0.1:1/item/Down/1.html\r\n"
      << "http://127.0.0.1:1/item/../1.html\r\n";
  auto recorder = std::make_shared<Recorder>();
  harvest::RunRequest request = Request(list.string());
  request.observers = {recorder};
  auto log = std::make_shared<base::MemoryRunLog>();
  auto ended = std::make_shared<std::promise<void>>();
  std::future<void> done = ended->get_future();
  ASSERT_TRUE(harvest::StartRun(request, log, [ended] { ended->set_value(); }));
  ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);

  using harvest::ItemOutcome;
  EXPECT_EQ(recorder->total, 5u);
  ASSERT_EQ(recorder->ends.size(), 5u);
  EXPECT_EQ(recorder->ends[1].outcome, ItemOutcome::kHarvested);
  EXPECT_EQ(recorder->ends[1].sku, 1);
  EXPECT_EQ(recorder->ends[1].main, 2);
  EXPECT_EQ(recorder->ends[1].format, harvest::PageFormat::kLegacy);
  EXPECT_EQ(recorder->ends[2].outcome, ItemOutcome::kInvalid);
  EXPECT_FALSE(recorder->ends[2].format.has_value());
  EXPECT_EQ(recorder->ends[3].outcome, ItemOutcome::kPartial);
  EXPECT_EQ(recorder->ends[3].main, 1);
  EXPECT_EQ(recorder->ends[3].failed, 1);
  EXPECT_EQ(recorder->ends[4].outcome, ItemOutcome::kFailed);
  EXPECT_FALSE(recorder->ends[4].error.empty());
  EXPECT_EQ(recorder->ends[5].outcome, ItemOutcome::kInvalid) << "an id of \"..\"";
  EXPECT_FALSE(fs::exists(root_ / "1.html"));
  EXPECT_EQ(recorder->end.items, 5u);
  EXPECT_EQ(recorder->end.harvested, 1u);
  EXPECT_EQ(recorder->end.pictures, 4u);
  EXPECT_EQ(recorder->end.failed_pictures, 1u);
  const auto missing = std::find_if(
      recorder->pictures.begin(), recorder->pictures.end(),
      [](const harvest::PictureDone& p) { return !p.stored; });
  ASSERT_NE(missing, recorder->pictures.end());
  EXPECT_EQ(missing->number, 1);
  EXPECT_EQ(missing->file.native(), SaveFolder() + "Holes/[A]Main_001.jpg");
  EXPECT_EQ(missing->error, "status 404");
}

// A line whose address is not http or https is refused before any request, in either
// reading: it ends invalid (not failed), and the cause names the address.
TEST_F(HarvestEndToEnd, AnAddressThatIsNotHttpOrHttpsEndsInvalidWithoutARequest) {
  struct Recorder : harvest::RunObserver {
    void OnItemEnd(const harvest::ItemEnded& e) override {
      std::lock_guard lock(mutex);
      ends[e.line] = e;
    }
    std::mutex mutex;
    std::map<std::size_t, harvest::ItemEnded> ends;
  };
  // The page really is served over http. If a line were wrongly turned into an http address, a
  // request would arrive and the check for no requests would fail.
  const std::string page = AddProduct({.item_id = "Ftp", .main = 1});
  // Skips the three characters of "://", leaving the host, port and path, to which the other
  // schemes are then added.
  const std::string after_scheme = page.substr(page.find("://") + 3);
  // Besides the three foreign schemes there is an address with no scheme at all and one that is
  // http but has no host. They have to be refused in the same way.
  const std::vector<std::string> addresses = {
      "ftp://" + after_scheme, "file://" + after_scheme, "gopher://" + after_scheme,
      after_scheme, "http:///item/Ftp/1005.html"};
  for (harvest::Reading reading : {harvest::Reading::kLegacy, harvest::Reading::kCurrent}) {
    SCOPED_TRACE(reading == harvest::Reading::kLegacy ? "legacy" : "current");
    reading_ = reading;
    const fs::path list = root_ / "schemes.txt";
    std::ofstream out(list, std::ios::binary);
    for (const std::string& address : addresses) out << address << "\r\n";
    out.close();
    auto recorder = std::make_shared<Recorder>();
    harvest::RunRequest request = Request(list.string());
    request.observers = {recorder};
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> done = ended->get_future();
    ASSERT_TRUE(harvest::StartRun(request, std::make_shared<base::MemoryRunLog>(),
                                  [ended] { ended->set_value(); }));
    ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    // Checked before the loop, because ends[line] on a map would create an empty event for a
    // missing line instead of reporting it.
    ASSERT_EQ(recorder->ends.size(), addresses.size());
    for (std::size_t line = 1; line <= addresses.size(); ++line) {
      SCOPED_TRACE(addresses[line - 1]);
      EXPECT_EQ(recorder->ends[line].outcome, harvest::ItemOutcome::kInvalid);
      EXPECT_NE(recorder->ends[line].error.find(addresses[line - 1]), std::string::npos)
          << recorder->ends[line].error;
    }
    // The server is shared by both rounds, so this also confirms that the earlier reading made no
    // request.
    EXPECT_TRUE(server_.Requests().empty());
    // The line's folder is made when the list is prepared, as for every line; nothing
    // comes into it.
    EXPECT_TRUE(!fs::exists(SaveFolder() + "Ftp") || fs::is_empty(SaveFolder() + "Ftp"));
  }
}

// The run's page source is an interface: a fake one stands in for the browser, so the
// choice between it and the plain reading runs here without a browser installed.
class FakePageSource : public harvest::PageSource {
 public:
  // A source not started yet becomes `started` on its first read, which fails unless it
  // is kRunning; `page_fails` fails every read of a running source as a page that does
  // not load.
  FakePageSource(browser::Availability availability,
                 std::optional<std::string> api_answer,
                 browser::Availability started = browser::Availability::kRunning,
                 bool page_fails = false)
      : availability_(availability),
        started_(started),
        page_fails_(page_fails),
        api_answer_(std::move(api_answer)) {}
  base::Result<browser::BrowserPage> ReadProductPage(const std::string& url) override {
    ++reads;
    if (availability_ == browser::Availability::kNotStarted) {
      availability_ = started_;
      if (started_ != browser::Availability::kRunning)
        return base::Fail(base::ErrorCode::kUnsupported, "chromium exited at its start");
    }
    if (availability_ != browser::Availability::kRunning)
      return base::Fail(base::ErrorCode::kUnsupported, "no browser here");
    if (page_fails_)
      return base::Fail(base::ErrorCode::kNetwork, "the page did not load in time");
    return browser::BrowserPage{.url = final_url.empty() ? url : final_url,
                                .status = 200,
                                .html = html,
                                .api_answer = api_answer_,
                                .api_missing = api_answer_ ? "" : "no answer"};
  }
  browser::Availability availability() const override { return availability_; }
  std::string cause() const override {
    return availability_ == browser::Availability::kRunning ? "" : "no browser here";
  }
  void Shutdown() override {}
  std::atomic<int> reads{0};
  std::string html = "<html><body>nothing to read</body></html>";  // the document read
  std::string final_url;  // where the tab ended; empty: the address asked for

 private:
  std::atomic<browser::Availability> availability_;
  const browser::Availability started_;
  const bool page_fails_;
  const std::optional<std::string> api_answer_;
};

// Harvests `url` alone in the current reading, into `folder`, its pages read through
// `source` as `use` says (a null source: the run has no browser); `observer` sees the
// product's events. False when the harvest itself failed.
bool HarvestThrough(const std::string& url, harvest::HarvestTarget target,
                    harvest::BrowserUse use, std::shared_ptr<harvest::PageSource> source,
                    const std::string& folder, harvest::RunObserver& observer) {
  harvest::RunState run;
  run.url_list = {url};
  run.item_total = 1;
  run.target = target;
  run.reading = harvest::Reading::kCurrent;
  run.save_folder = base::SystemPath::FromNative(folder);
  run.caption = "c";
  run.browser_use = use;
  run.browser = std::move(source);
  run.observer = &observer;
  run.items =
      harvest::PrepareItems(run.url_list, run.save_folder, run.target, run.reading);
  return harvest::HarvestItem(run, 0).has_value();
}

// The browser that meets the robot check says so in the product's end, whatever the site
// API did meanwhile.
TEST_F(HarvestEndToEnd, ABlockedProductSaysTheBrowserMetTheRobotCheck) {
  const std::string check =
      "<html><head><title>Captcha Interception</title></head></html>";
  server_.Set("/item/Check/1005.html", {200, check});
  using harvest::BrowserUse;
  struct Row {
    const char* name;
    BrowserUse use;
    int page_hits;
  };
  const Row kRows[] = {
      {"auto: the plain fetch met it first", BrowserUse::kAuto, 1},
      {"always: the browser alone met it", BrowserUse::kAlways, 0},
  };
  int round = 0;
  int hits_before = 0;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    struct Recorder : harvest::RunObserver {
      void OnItemEnd(const harvest::ItemEnded& e) override { end = e; }
      harvest::ItemEnded end;
    };
    auto source =
        std::make_shared<FakePageSource>(browser::Availability::kRunning, std::nullopt);
    source->html = check;
    Recorder recorder;
    ASSERT_TRUE(HarvestThrough(server_.Url("/item/Check/1005.html"),
                               harvest::HarvestTarget::kAll, row.use, source,
                               SaveFolder("check-" + std::to_string(++round)), recorder));
    EXPECT_EQ(harvest::OutcomeName(recorder.end.outcome), "blocked")
        << recorder.end.error;
    EXPECT_EQ(recorder.end.browser, "the browser met the robot check");
    EXPECT_EQ(source->reads, 1);
    EXPECT_EQ(server_.Hits("/item/Check/1005.html") - hits_before, row.page_hits);
    hits_before = server_.Hits("/item/Check/1005.html");
  }
}

// A shell whose reading in the browser is itself the robot check is blocked as a robot
// check page is: nothing stored, the check's cause, the host left alone for the run, and
// the next run reads the page again. A site API that merely fails leaves the shell's
// partial reading.
TEST_F(HarvestEndToEnd, AShellWhoseBrowserReadingIsTheRobotCheckIsBlocked) {
  server_.Set("/img/shell_m1.jpg", {200, Picture(7), "image/jpeg"});
  const std::string shell =
      "<script>window.runParams = {\n};\nwindow._d_c_.DCData = "
      "{\"imagePathList\":[\"" +
      server_.Url("/img/shell_m1.jpg") + "\"]};</script>";
  server_.Set("/item/1009.html", {200, shell});
  const std::string after = AddProduct({.item_id = "1010", .main = 1});
  const std::string after_path = after.substr(after.find("/item/"));
  struct Row {
    const char* name;
    std::string html;       // the tab's document
    std::string final_url;  // where the tab ended; empty: the page asked for
    std::optional<std::string> api_answer;
    harvest::ItemOutcome outcome;
    base::Cause cause;
  };
  const Row kRows[] = {
      {"the tab was sent on to the punish page",
       "<html><body>slide to verify</body></html>",
       server_.Url("/_____tmd_____/punish?x5secdata=1"), std::nullopt,
       harvest::ItemOutcome::kBlocked, base::Cause::kRobotCheck},
      {"the tab's document is the robot check",
       "<html><head><title>Captcha Interception</title></head></html>", "", std::nullopt,
       harvest::ItemOutcome::kBlocked, base::Cause::kRobotCheck},
      {"the tab's site API asks for validation", shell, "",
       R"({"ret":["FAIL_SYS_USER_VALIDATE::哎哟喂,被挤爆啦,请稍后重试"],"data":{}})",
       harvest::ItemOutcome::kBlocked, base::Cause::kRobotCheck},
      {"the tab's site API fails otherwise", shell, "",
       R"({"ret":["FAIL_SYS_ILLEGAL_ACCESS::非法请求"],"data":{}})",
       harvest::ItemOutcome::kPartial, base::Cause::kSiteApiFailed},
  };
  int round = 0;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const std::string folder = SaveFolder("met-" + std::to_string(++round));
    const bool blocked = row.outcome == harvest::ItemOutcome::kBlocked;
    // The second run finds what the first left and reads the page again.
    for (int run_number = 1; run_number <= 2; ++run_number) {
      SCOPED_TRACE("run " + std::to_string(run_number));
      struct Recorder : harvest::RunObserver {
        void OnItemEnd(const harvest::ItemEnded& e) override { ends.push_back(e); }
        std::vector<harvest::ItemEnded> ends;
      };
      auto source = std::make_shared<FakePageSource>(browser::Availability::kRunning,
                                                     row.api_answer);
      source->html = row.html;
      source->final_url = row.final_url;
      harvest::RunState run;
      run.url_list = {server_.Url("/item/1009.html"), after};
      run.item_total = run.url_list.size();
      run.target = harvest::HarvestTarget::kAll;
      run.reading = harvest::Reading::kCurrent;
      run.save_folder = base::SystemPath::FromNative(folder);
      run.caption = "c";
      run.browser_use = harvest::BrowserUse::kAuto;
      run.browser = source;
      Recorder recorder;
      run.observer = &recorder;
      run.items =
          harvest::PrepareItems(run.url_list, run.save_folder, run.target, run.reading);
      const int page_hits = server_.Hits("/item/1009.html");
      const int after_hits = server_.Hits(after_path);
      for (std::size_t i = 0; i < run.url_list.size(); ++i)
        ASSERT_TRUE(harvest::HarvestItem(run, i).has_value());
      ASSERT_EQ(recorder.ends.size(), 2u);
      const harvest::ItemEnded& met = recorder.ends[0];
      EXPECT_EQ(harvest::OutcomeName(met.outcome), harvest::OutcomeName(row.outcome))
          << met.error;
      EXPECT_EQ(harvest::CauseId(met.cause_code), harvest::CauseId(row.cause))
          << met.error;
      EXPECT_EQ(server_.Hits("/item/1009.html") - page_hits, 1);
      EXPECT_EQ(source->reads, 1);
      if (run_number == 1) {
        EXPECT_EQ(met.main, blocked ? 0 : 1);
      }
      if (blocked) {
        EXPECT_FALSE(met.held_back);
        EXPECT_FALSE(fs::exists(folder + "1009/[A]Main_001.jpg"));
      }
      // A later product on that host waits for another run, as after a robot check page;
      // else the first run harvests it and the second finds it done.
      const harvest::ItemEnded& next = recorder.ends[1];
      const char* next_outcome =
          blocked ? "blocked" : (run_number == 1 ? "harvested" : "skipped");
      EXPECT_EQ(harvest::OutcomeName(next.outcome), next_outcome) << next.error;
      EXPECT_EQ(next.held_back, blocked);
      EXPECT_EQ(server_.Hits(after_path) - after_hits,
                !blocked && run_number == 1 ? 1 : 0);
    }
  }
}

// A shell read plainly lacks its SKU and description pictures; the cause says why the
// browser did not read them, and its words what would: the browser was turned off, is
// not installed, cannot start, or could not read this page.
TEST_F(HarvestEndToEnd, AShellsMissingKindsSayWhyNoBrowserReadThem) {
  struct Recorder : harvest::RunObserver {
    void OnItemEnd(const harvest::ItemEnded& e) override { end = e; }
    harvest::ItemEnded end;
  };
  server_.Set("/img/shell_m1.jpg", {200, Picture(7), "image/jpeg"});
  server_.Set("/item/1008.html",
              {200,
               "<script>window.runParams = {\n};\nwindow._d_c_.DCData = "
               "{\"imagePathList\":[\"" +
                   server_.Url("/img/shell_m1.jpg") + "\"]};</script>"});
  using base::Cause;
  using browser::Availability;
  using harvest::BrowserUse;
  struct Row {
    const char* name;
    BrowserUse use;
    bool source;  // the run has a browser at all
    Availability availability;
    Availability started;
    bool page_fails;
    Cause cause;
    const char* advice;  // in the seller's words
  };
  const Row kRows[] = {
      {"turned off for the run", BrowserUse::kNever, false, Availability::kNotStarted,
       Availability::kRunning, false, Cause::kBrowserOff, "--browser never"},
      {"not installed, known before", BrowserUse::kAuto, true,
       Availability::kNotInstalled, Availability::kRunning, false, Cause::kNeedsBrowser,
       "装好 Chromium"},
      {"not installed, found on this read", BrowserUse::kAuto, true,
       Availability::kNotStarted, Availability::kNotInstalled, false,
       Cause::kNeedsBrowser, "装好 Chromium"},
      {"failed to start on this read", BrowserUse::kAuto, true, Availability::kNotStarted,
       Availability::kGivenUp, false, Cause::kBrowserUnusable, "能否自己打开"},
      {"given up earlier in the run", BrowserUse::kAuto, true, Availability::kGivenUp,
       Availability::kRunning, false, Cause::kBrowserUnusable, "能否自己打开"},
      {"cannot run safely as root", BrowserUse::kAuto, true,
       Availability::kCannotRunSafely, Availability::kRunning, false,
       Cause::kBrowserUnusable, "nobody"},
      {"running, but this page did not load", BrowserUse::kAuto, true,
       Availability::kRunning, Availability::kRunning, true, Cause::kBrowserFailed,
       "再运行一次"},
  };
  int round = 0;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    std::shared_ptr<FakePageSource> source;
    if (row.source)
      source = std::make_shared<FakePageSource>(row.availability, std::nullopt,
                                                row.started, row.page_fails);
    Recorder recorder;
    ASSERT_TRUE(HarvestThrough(server_.Url("/item/1008.html"),
                               harvest::HarvestTarget::kAll, row.use, source,
                               SaveFolder("shell-" + std::to_string(++round)), recorder));
    EXPECT_EQ(harvest::OutcomeName(recorder.end.outcome), "partial")
        << recorder.end.error;
    EXPECT_EQ(harvest::CauseId(recorder.end.cause_code), harvest::CauseId(row.cause))
        << recorder.end.error;
    const std::string words = harvest::FailureCause(recorder.end.cause_code, "");
    EXPECT_NE(words.find(row.advice), std::string::npos) << words;
    EXPECT_EQ(recorder.end.main, 1);
  }
}

TEST_F(HarvestEndToEnd, ThePageSourceReadsWhereTheChoiceSendsIt) {
  struct Recorder : harvest::RunObserver {
    void OnItemEnd(const harvest::ItemEnded& e) override { end = e; }
    void OnBrowserUnavailable(const harvest::BrowserUnavailable&) override { ++unavailable; }
    harvest::ItemEnded end;
    int unavailable = 0;
  };
  const std::string page = AddProduct({.item_id = "Api", .main = 3});
  const std::string answer = R"({"data":{"result":{"HEADER_IMAGE_PC":{"imagePathList":[")" +
                             server_.Url("/img/Api_m1.jpg") + R"(",")" +
                             server_.Url("/img/Api_m2.jpg") + R"("]}}}})";
  using harvest::BrowserUse;
  using browser::Availability;
  using enum harvest::ItemOutcome;
  struct Row {
    const char* name;
    BrowserUse use;
    Availability availability;
    std::optional<std::string> api_answer;
    harvest::ItemOutcome outcome;
    int page_hits;  // requests for the product page itself
    int reads;      // of the page source
    int main;
    const char* browser;  // ItemEnded::browser
    int unavailable;
  };
  const Row kRows[] = {
      {"always: the site API's answer stands, the page is never fetched", BrowserUse::kAlways,
       Availability::kRunning, answer, kHarvested, 0, 1, 2, "site-api", 0},
      {"always, no browser: said once, then the plain reading", BrowserUse::kAlways,
       Availability::kNotInstalled, answer, kHarvested, 1, 0, 3, "", 1},
      {"auto: a page read in full never goes to the browser", BrowserUse::kAuto,
       Availability::kRunning, answer, kHarvested, 1, 0, 3, "", 0},
      {"always: a document without a product stands, with no plain fetch behind it",
       BrowserUse::kAlways, Availability::kRunning, std::nullopt, kUnrecognised, 0, 1, 0,
       "no answer", 0},
  };
  const std::string page_path = page.substr(page.find("/item/"));
  int hits_before = 0;
  int round = 0;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    auto source = std::make_shared<FakePageSource>(row.availability, row.api_answer);
    Recorder recorder;
    ASSERT_TRUE(HarvestThrough(page, harvest::HarvestTarget::kMain, row.use, source,
                               SaveFolder("source-" + std::to_string(++round)),
                               recorder));
    EXPECT_EQ(harvest::OutcomeName(recorder.end.outcome), harvest::OutcomeName(row.outcome))
        << recorder.end.error;
    EXPECT_EQ(recorder.end.main, row.main);
    EXPECT_EQ(recorder.end.browser, row.browser);
    EXPECT_EQ(source->reads, row.reads);
    EXPECT_EQ(recorder.unavailable, row.unavailable);
    EXPECT_EQ(server_.Hits(page_path) - hits_before, row.page_hits);
    hits_before = server_.Hits(page_path);
  }
}

TEST_F(HarvestEndToEnd, PicturesPerProductAreBounded) {
  const std::string url = AddProduct({.item_id = "Many", .main = 5});
  harvest::RunRequest request = Request("");
  // The page has five main pictures and the first three in page order are to be kept, not just any
  // three.
  request.max_pictures = 3;
  RunOne(url, request);
  EXPECT_EQ(FilesIn(SaveFolder() + "Many"),
            (std::set<std::string>{"[A]Main_001.jpg", "[A]Main_002.jpg", "[A]Main_003.jpg"}));
}

// The stamped pictures' sizes come from a first run without the bound; the second,
// one picture at a time, may store the first two and half the third.
TEST_F(HarvestEndToEnd, StoredBytesPerProductAreBounded) {
  const std::string url = AddProduct({.item_id = "Big", .main = 5});
  // Start passes this to the first run only. The second run is started through RunOne, so its
  // request gets the same value by hand.
  connections_ = 1;
  Run({url}, 0, SaveFolder("unbounded"));
  std::uint64_t sizes[5];
  for (int i = 0; i < 5; ++i)
    sizes[i] = fs::file_size(SaveFolder("unbounded") + "Big/[A]Main_00" +
                             std::to_string(i + 1) + ".jpg");

  harvest::RunRequest request = Request("");
  request.connections = 1;
  // With pictures of 1000 bytes each the bound would be 1000 + 1000 + 500 = 2500: two fit, and a
  // third would bring the sum to 3000. Half a picture of room on either side keeps the test from
  // depending on exact sizes.
  request.max_product_bytes = sizes[0] + sizes[1] + sizes[2] / 2;
  const harvest::ItemEnded end = RunOne(url, request);
  // In page order the first two fit and the third does not. A picture that failed on
  // its first try (a loaded machine) is retried after the later ones, so which two
  // are stored may differ; what is stored never passes the bound.
  const std::set<std::string> stored = FilesIn(SaveFolder() + "Big");
  std::uint64_t stored_bytes = 0;
  for (int i = 0; i < 5; ++i) {
    if (stored.contains("[A]Main_00" + std::to_string(i + 1) + ".jpg"))
      stored_bytes += sizes[i];
  }
  EXPECT_FALSE(stored.empty());
  EXPECT_LT(stored.size(), 5u);
  EXPECT_LE(stored_bytes, request.max_product_bytes);
  // Reaching the bound leaves the product partial and not failed, as something was stored, and the
  // error gives the bound as the cause.
  EXPECT_EQ(end.outcome, harvest::ItemOutcome::kPartial);
  EXPECT_EQ(end.error, "the pictures would pass " +
                                 std::to_string(request.max_product_bytes) +
                                 " bytes, the bound per product; the rest were not stored");
}

// A product's folder that cannot be made (here a file stands in its place; on a
// read-only file system the same) ends the product with the folder's reason, before
// any picture is fetched.
TEST_F(HarvestEndToEnd, AFolderThatCannotBeMadeIsSaidWithItsReason) {
  const std::string url = AddProduct({.item_id = "Blocked", .main = 2});
  // The save folder has to exist before the file can be put where the product's folder would go.
  fs::create_directories(SaveFolder());
  std::ofstream(SaveFolder() + "Blocked") << "a file";
  const harvest::ItemEnded end = RunOne(url, Request(""));
  EXPECT_EQ(end.outcome, harvest::ItemOutcome::kFailed);
  EXPECT_EQ(end.error, "cannot create folder " + SaveFolder() + "Blocked: File exists");
  // No picture request shows that the folder is made before the downloads begin, so nothing is
  // fetched that could not be stored.
  EXPECT_EQ(server_.Hits("/img/Blocked_m1.jpg"), 0);
}

TEST_F(HarvestEndToEnd, RunStopsStoringWhenTheSaveFolderRunsShortOfRoom) {
  const std::string first = AddProduct({.item_id = "Full", .main = 2});
  const std::string second = AddProduct({.item_id = "Later", .main = 1});
  const fs::path list = root_ / "full.txt";
  std::ofstream(list, std::ios::binary) << first << "\r\n" << second << "\r\n";
  harvest::RunRequest request = Request(list.string());
  // No file system has this much room, so the run is short of it from the start.
  request.min_free_bytes = std::numeric_limits<std::uint64_t>::max();
  struct Ends : harvest::RunObserver {
    void OnItemEnd(const harvest::ItemEnded& e) override {
      std::lock_guard lock(mutex);
      errors.push_back(e.error);
      // The outcome is checked inside the event, so it is tested for each product, while the error
      // texts are gathered and checked after the run.
      EXPECT_EQ(e.outcome, harvest::ItemOutcome::kFailed);
    }
    std::mutex mutex;
    std::vector<std::string> errors;
  };
  auto ends = std::make_shared<Ends>();
  request.observers = {ends};
  auto log = std::make_shared<base::MemoryRunLog>();
  auto ended = std::make_shared<std::promise<void>>();
  std::future<void> done = ended->get_future();
  ASSERT_TRUE(harvest::StartRun(request, log, [ended] { ended->set_value(); }));
  ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  ASSERT_EQ(ends->errors.size(), 2u);
  for (const std::string& error : ends->errors)
    EXPECT_NE(error.find("MiB free on the file system of"), std::string::npos) << error;
  EXPECT_TRUE(FilesIn(SaveFolder() + "Full").empty()) << "nothing stored, nothing half-written";
  EXPECT_TRUE(FilesIn(SaveFolder() + "Later").empty());
  // The log names the cause, not the line of an address that does not read.
  const std::vector<std::string> lines = log->Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), harvest::GbkTexts().out_of_room), 2)
      << "one line per product stopped";
  // The skip line would send the reader looking for a fault in the address, so it must not appear
  // beside the text on missing room.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), harvest::GbkTexts().skip_line), 0);
}

// Products overlap their network waits: the products after those in hand fetch their
// pages while the pictures in hand download.
class ProductOverlap : public HarvestEndToEnd {
 protected:
  // The base class goes first, as it makes the folder the tests write to. One product in hand and
  // four connections are then set, so an overlap seen in these tests comes from fetching pages
  // ahead and not from harvesting two products at once.
  void SetUp() override {
    HarvestEndToEnd::SetUp();
    reading_ = harvest::Reading::kCurrent;
    connections_ = 4;
    jobs_ = 1;
  }

  // Where `path` first arrives among the server's requests; the end when it never did.
  std::size_t FirstRequest(const std::string& path) const {
    // The list is held in one local copy because both iterators must come from the same vector;
    // two calls could give two different ones.
    const std::vector<std::string> requests = server_.Requests();
    return static_cast<std::size_t>(std::find(requests.begin(), requests.end(), path) -
                                    requests.begin());
  }
};

TEST_F(ProductOverlap, PagesAnsweredOutOfOrderStillLogInLineAndPageOrder) {
  // The first page comes last, the pictures of each product in any order, one of them
  // missing; a page that fails sits between two products. The first product's first
  // four pictures, one on each of its connections, are held until the second product's
  // description page has been asked for, so its last picture can only be asked after
  // that, however the machine runs the threads.
  const std::string first = AddProduct(
      {.item_id = "First",
       .sku = 1,
       .main = 4,
       .desc = 2,
       .missing_pictures = {"m2"},
       .delays_ms = {{"s1", 300}, {"m1", 200}, {"m2", 250}, {"m3", 100}, {"d1", 150}},
       .held_pictures = {"s1", "m1", "m2", "m3"},
       .page_delay_ms = 150});
  std::jthread release([this] {
    server_.WaitForHits("/desc/Second.html", 1);
    for (const char* name : {"s1", "m1", "m2", "m3"})
      server_.Release("/img/First_" + std::string(name) + ".jpg");
  });
  const std::string second = AddProduct({.item_id = "Second",
                                         .main = 3,
                                         .desc = 1,
                                         .delays_ms = {{"m1", 200}, {"m3", 100}}});
  server_.Set("/item/Gone/404.html", {404, "<html>gone</html>"});
  const std::string gone = server_.Url("/item/Gone/404.html");
  const std::string last =
      AddProduct({.item_id = "Last", .main = 2, .delays_ms = {{"m1", 100}}});

  const Lines log = Run({first, second, gone, last}, 2, SaveFolder());
  const harvest::Texts& t = harvest::UserTexts();
  const std::string one = LineTag(1), two = LineTag(2), four = LineTag(4);
  const Lines want = {
      t.preparing,
      StartText("1", "First", t),
      one + "DownLoading_SKU_ 1 is OK!",
      one + "DownLoading_Main_ 1 is OK!",
      one + "DownLoading_Main_ 2" + t.picture_failed +
          harvest::FailureCause({base::Cause::kHttpStatus, 404}, ""),
      one + "DownLoading_Main_ 3 is OK!",
      one + "DownLoading_Main_ 4 is OK!",
      one + "DownLoading_DESC_ 1 is OK!",
      one + "DownLoading_DESC_ 2 is OK!",
      CurrentEndText("1", 1, 4, t),
      StartText("2", "Second", t),
      two + "DownLoading_Main_ 1 is OK!",
      two + "DownLoading_Main_ 2 is OK!",
      two + "DownLoading_Main_ 3 is OK!",
      two + "DownLoading_DESC_ 1 is OK!",
      CurrentEndText("2", 2, 4, t),
      LineTag(3) + t.item_failed +
          harvest::FailureCause({base::Cause::kHttpStatus, 404}, ""),
      StartText("4", "Last", t),
      four + "DownLoading_Main_ 1 is OK!",
      four + "DownLoading_Main_ 2 is OK!",
      CurrentEndText("4", 3, 4, t),
  };
  EXPECT_EQ(log, want);
  EXPECT_EQ(
      FilesIn(SaveFolder() + "First"),
      (std::set<std::string>{"[B]SKU_001.jpg", "[A]Main_001.jpg", "[A]Main_003.jpg",
                             "[A]Main_004.jpg", "[C]DESC_001.jpg", "[C]DESC_002.jpg"}));
  // One product in hand, yet the second one's pages were in before the first one's
  // last picture was asked for.
  EXPECT_LT(FirstRequest("/desc/Second.html"), FirstRequest("/img/First_d2.jpg"));
}

// Blank lines, the hint line and a repeated line are no products: the products after
// them still take their turns, in line order.
TEST_F(ProductOverlap, LinesThatAreNoProductsHoldNoProductBack) {
  const std::string first = AddProduct({.item_id = "Before", .main = 2});
  const std::string second = AddProduct({.item_id = "After", .main = 1});
  const harvest::Texts& t = harvest::UserTexts();
  const Lines log = Run({"", first, harvest::GbkTexts().job_list_hint, first, "  ", second},
                        2, SaveFolder());
  const Lines want = {
      t.preparing,
      StartText("2", "Before", t),
      LineTag(2) + "DownLoading_Main_ 1 is OK!",
      LineTag(2) + "DownLoading_Main_ 2 is OK!",
      CurrentEndText("2", 1, 2, t),
      StartText("6", "After", t),
      LineTag(6) + "DownLoading_Main_ 1 is OK!",
      CurrentEndText("6", 2, 2, t),
  };
  EXPECT_EQ(log, want);
  EXPECT_EQ(FilesIn(SaveFolder() + "After"), (std::set<std::string>{"[A]Main_001.jpg"}));
}

TEST_F(ProductOverlap, MarketplacePagePacingHoldsWhileProductsOverlap) {
  constexpr std::chrono::milliseconds kWait{300};
  // The pacer lets pages go a whole wait apart to the millisecond (see its own test);
  // from there to the server a request takes a little longer or shorter on a loaded
  // machine (3 ms seen, more under ThreadSanitizer), which only the arrivals measured
  // here include. A page that slipped past the pacer would arrive at once.
  constexpr std::chrono::milliseconds kDelivery{50};
  constexpr int kPictureDelayMs = 600;
  page_wait_ = kWait;
  // The marketplace's name reaches the loopback server; it is only compared as text.
  routes_ = {{.host = "www.aliexpress.com",
              .port = server_.port(),
              .loopback_port = server_.port()}};
  Lines lines;
  for (int i = 1; i <= 5; ++i) {
    // The first product's pictures are held until the second page has come.
    std::string url =
        AddProduct({.item_id = "Paced" + std::to_string(i),
                    .main = 3,
                    .delays_ms = {{"m1", kPictureDelayMs},
                                  {"m2", kPictureDelayMs},
                                  {"m3", kPictureDelayMs}},
                    .held_pictures = i == 1 ? std::set<std::string>{"m1", "m2", "m3"}
                                            : std::set<std::string>{}});
    url.replace(url.find("127.0.0.1"), 9, "www.aliexpress.com");
    lines.push_back(url);
  }
  std::atomic<bool> second_page_while_held{false};
  std::jthread release([this, &second_page_while_held, second = lines[1]] {
    second_page_while_held = server_.WaitForHits(second.substr(second.find("/item/")), 1);
    for (const char* name : {"m1", "m2", "m3"})
      server_.Release("/img/Paced1_" + std::string(name) + ".jpg");
  });
  Run(lines, 0, SaveFolder());

  const std::vector<std::string> requests = server_.Requests();
  const std::vector<std::chrono::steady_clock::time_point> arrivals = server_.Arrivals();
  std::vector<std::chrono::steady_clock::time_point> pages;
  std::optional<std::chrono::steady_clock::time_point> first_picture;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (requests[i].starts_with("/item/Paced")) pages.push_back(arrivals[i]);
    if (requests[i] == "/img/Paced1_m1.jpg") first_picture = arrivals[i];
  }
  ASSERT_EQ(pages.size(), 5u) << "each page once";
  for (std::size_t i = 1; i < pages.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    EXPECT_GE(
        std::chrono::duration_cast<std::chrono::milliseconds>(pages[i] - pages[i - 1]),
        kWait - kDelivery);
  }
  // The second page came while the first product's pictures were still unanswered.
  ASSERT_TRUE(first_picture.has_value());
  EXPECT_TRUE(second_page_while_held);
  for (int i = 1; i <= 5; ++i)
    EXPECT_EQ(FilesIn(SaveFolder() + "Paced" + std::to_string(i)).size(), 3u) << i;
}
