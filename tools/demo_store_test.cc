/*
 * Checks the demo marketplace from both ends: raw HTTP requests compare its pages and pictures
 * with the counts in its catalogue, and a full harvest compares the files on disk with the same
 * counts. The bundled-catalogue tests share one running store, built once for the suite, and read
 * it without stopping or changing it; the generated-catalogue tests build small stores of their
 * own. A typical path goes from a catalogue entry to its page address, through Get to the page
 * text, then through text cutting or the harvest's readers to picture addresses, which ExpectJpeg
 * fetches and decodes. A store must have been started before its addresses are used, because they
 * contain the port it listens on.
 */
#include "tools/demo_store.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/run_log.h"
#include "browser/browser_page_source.h"
#include "harvest/product_facts.h"
#include "harvest/product_record.h"
#include "harvest/read_page.h"
#include "harvest/run.h"
#include "harvest/run_events.h"
#include "harvest/texts.h"
#include "imaging/jpeg_codec.h"
#include "tests/item_ends.h"
#include "text/text_between.h"

namespace {

// Small pictures keep start-up quick; the pages are the same at any size.
constexpr int kSize = 64;

// The answer to one request. Status 0 means that no HTTP answer came at all, so a test that
// expects 404 still fails when the server cannot be reached.
struct Fetched {
  int status = 0;
  std::string body;
};

// `url` must begin with the store's own scheme, host and port; that prefix is checked and cut off,
// since the client is already bound to the host and wants the path alone. An https address fails
// the check, which is why callers rewrite the scheme first.
Fetched Get(const tools::DemoStore& store, const std::string& url) {
  const std::string base = "http://127.0.0.1:" + std::to_string(store.port());
  EXPECT_EQ(url.rfind(base, 0), 0u) << url;
  httplib::Client client("127.0.0.1", store.port());
  httplib::Result result = client.Get(url.substr(base.size()).c_str());
  if (!result) return {};
  return {result->status, result->body};
}

// The addresses between the double quotes of `list`, e.g. `"a","b"` gives a and b.
std::vector<std::string> Quoted(const std::string& list) {
  // Takes quotes in pairs, resuming after the closing one: in `"a","b"` the first pair is at 0 and
  // 2, and the search from 3 finds the next opening quote at 4. An opening quote without a partner
  // ends the list, and a backslash gets no special treatment.
  std::vector<std::string> out;
  for (std::size_t at = list.find('"'); at != std::string::npos;) {
    const std::size_t end = list.find('"', at + 1);
    if (end == std::string::npos) break;
    out.push_back(list.substr(at + 1, end - at - 1));
    at = list.find('"', end + 1);
  }
  return out;
}

// The ASSERT checks leave this helper but not the calling test, so a caller's loop goes on to its
// next picture after a failure; `what` names the address in the message. The length is checked
// before the two leading bytes are read.
void ExpectJpeg(const Fetched& fetched, int size, const std::string& what) {
  SCOPED_TRACE(what);
  ASSERT_EQ(fetched.status, 200);
  ASSERT_GE(fetched.body.size(), 2u);
  // FF D8 is the marker that opens a JPEG stream. The cast is needed because a plain char may be
  // signed, and 0xFF would then compare as -1.
  EXPECT_EQ(static_cast<unsigned char>(fetched.body[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(fetched.body[1]), 0xD8);
  base::Result<imaging::Raster> raster = imaging::DecodeJpeg(fetched.body);
  ASSERT_TRUE(raster.has_value()) << raster.error().detail;
  EXPECT_EQ(raster->width, size);
  EXPECT_EQ(raster->height, size);
}

// Keeps one started store for the whole suite, so the catalogue's pictures are made once instead
// of before each test. The pointer is static because the suite set-up and tear-down run outside
// any single test object; deleting the store also ends its server thread.
class BundledStore : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    store_ = new tools::DemoStore(tools::StoreOptions{.picture_size = kSize});
    ASSERT_TRUE(store_->Start().has_value());
  }
  static void TearDownTestSuite() {
    delete store_;
    store_ = nullptr;
  }
  static const tools::DemoProduct& Find(bool (*pick)(const tools::DemoProduct&)) {
    for (const tools::DemoProduct& product : store_->products())
      if (pick(product)) return product;
    ADD_FAILURE() << "no such product in the bundled catalogue";
    return store_->products().front();
  }
  static tools::DemoStore* store_;
};

tools::DemoStore* BundledStore::store_ = nullptr;

TEST_F(BundledStore, CatalogueHoldsEveryCase) {
  const std::vector<tools::DemoProduct>& products = store_->products();
  ASSERT_GE(products.size(), 9u);
  int with_sku = 0, without_sku = 0, without_desc = 0, failing = 0, missing = 0;
  std::set<std::string> formats;
  for (const tools::DemoProduct& product : products) {
    SCOPED_TRACE(product.item_id);
    formats.insert(product.format);
    // The formats other than legacy are checked for their address shape and leave the loop here,
    // so the counters below speak of legacy products alone.
    if (product.format != "legacy") {
      EXPECT_EQ(product.page_path, "/item/" + product.item_id + ".html");
      EXPECT_EQ(product.item_id.find_first_not_of("0123456789"), std::string::npos);
      continue;
    }
    EXPECT_EQ(product.page_path.rfind("/item/" + product.item_id + "/", 0), 0u);
    with_sku += product.has_sku_list && product.sku > 0;
    // A product whose page fails is left out of the two "without" counts, so it cannot stand in
    // for a readable page that really lacks the section.
    without_sku += !product.has_sku_list && !product.page_fails;
    without_desc += !product.has_desc_url && !product.page_fails;
    failing += product.page_fails;
    missing += !product.missing_file.empty();
  }
  EXPECT_GE(with_sku, 2);
  EXPECT_EQ(without_sku, 1);
  EXPECT_EQ(without_desc, 1);
  EXPECT_EQ(failing, 1);
  EXPECT_EQ(missing, 1);
  // The sets must be equal: a format added to the catalogue fails this check just as a lost one
  // does, and the list here has to be updated with it.
  EXPECT_EQ(formats, (std::set<std::string>{"legacy", "module", "component", "dcdata",
                                            "site-api", "robot-check"}));
  // Last, so that the block it causes holds back no other product of a run.
  EXPECT_TRUE(products.back().blocked);
  EXPECT_EQ(products.back().format, "robot-check");
}

TEST_F(BundledStore, JobListNamesEveryPageWithCrLf) {
  std::string want;
  // The expected text is built from the port and path rather than through PageUrl, so an error in
  // PageUrl cannot hide on both sides of the comparison.
  for (const tools::DemoProduct& product : store_->products())
    want +=
        "http://127.0.0.1:" + std::to_string(store_->port()) + product.page_path + "\r\n";
  EXPECT_EQ(store_->JobList(), want);
}

// Every address a page names leads where the product's counts say: its SKU thumbnails
// and the pictures behind them, its main pictures, its description page and pictures.
TEST_F(BundledStore, PagesLeadToTheirPictures) {
  for (const tools::DemoProduct& product : store_->products()) {
    SCOPED_TRACE(product.item_id);
    if (product.format != "legacy") continue;
    const Fetched page = Get(*store_, store_->PageUrl(product));
    if (product.page_fails) {
      EXPECT_EQ(page.status, 404);
      continue;
    }
    ASSERT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("速卖通"), std::string::npos);

    // The marker is written in lower case here, yet it also has to find the list on a page that
    // writes it in capitals, so this relies on TextBetween matching without regard to case. An
    // empty result stands for a page without the list.
    const std::string sku_block =
        text::TextBetween(page.body, R"(<ul id="j-sku-list-3")", "</ul>");
    EXPECT_EQ(!sku_block.empty(), product.has_sku_list);
    int sku = 0;
    for (std::size_t at = 0;
         (at = sku_block.find("<img src=\"", at)) != std::string::npos;) {
      // Steps over the 10 characters of `<img src="`, so that `at` stands on the address and the
      // next search starts beyond this match.
      at += 10;
      const std::string thumbnail = sku_block.substr(at, sku_block.find('"', at) - at);
      ASSERT_TRUE(thumbnail.ends_with("_50x50.jpg")) << thumbnail;
      ExpectJpeg(Get(*store_, thumbnail), 50, thumbnail);
      // The suffix `_50x50.jpg` is also 10 characters long; cutting it turns `x.jpg_50x50.jpg`
      // into `x.jpg`, the address of the full-size picture. Both addresses must be served, at 50
      // pixels and at kSize.
      const std::string big = thumbnail.substr(0, thumbnail.size() - 10);
      ExpectJpeg(Get(*store_, big), kSize, big);
      ++sku;
    }
    EXPECT_EQ(sku, product.sku);

    const std::vector<std::string> main =
        Quoted(text::TextBetween(page.body, "window.runParams.imageBigViewURL=", "]"));
    ASSERT_EQ(static_cast<int>(main.size()), product.main);
    for (std::size_t n = 0; n < main.size(); ++n) {
      char name[48];
      // File numbers start at 1 and are padded to three digits, so index 1 gives
      // `[A]Main_002.jpg`. The name must match the catalogue's missing_file exactly, because it
      // decides whether 404 or a picture is expected.
      std::snprintf(name, sizeof name, "[A]Main_%.3zu.jpg", n + 1);
      if (product.missing_file == name) {
        EXPECT_EQ(Get(*store_, main[n]).status, 404) << main[n];
      } else {
        ExpectJpeg(Get(*store_, main[n]), kSize, main[n]);
      }
    }

    std::string desc_url =
        text::TextBetween(page.body, R"(window.runParams.detailDesc=")", "\"");
    EXPECT_EQ(!desc_url.empty(), product.has_desc_url);
    if (desc_url.empty()) continue;
    // The store is asked over plain HTTP, and Get insists on that prefix, so a description address
    // written with https is rewritten first. Each replacement removes one letter, which lets the
    // loop end.
    for (std::size_t at; (at = desc_url.find("https")) != std::string::npos;)
      desc_url.replace(at, 5, "http");
    const Fetched desc = Get(*store_, desc_url);
    ASSERT_EQ(desc.status, 200) << desc_url;
    int pictures = 0;
    for (std::size_t at = 0; (at = desc.body.find("src=\"", at)) != std::string::npos;) {
      at += 5;
      const std::string address = desc.body.substr(at, desc.body.find('"', at) - at);
      ExpectJpeg(Get(*store_, address), kSize, address);
      ++pictures;
    }
    EXPECT_EQ(pictures, product.desc);
  }
}

// Today's pages as the harvest's own readers read them: the format each product claims,
// its counts, every picture a JPEG served by the store; the SKU addresses as written
// carry a thumbnail suffix that the store does not serve.
TEST_F(BundledStore, TodaysPagesReadAsTheirFormats) {
  for (const tools::DemoProduct& product : store_->products()) {
    if (product.format == "legacy") continue;
    SCOPED_TRACE(product.item_id);
    const Fetched page = Get(*store_, store_->PageUrl(product));
    ASSERT_EQ(page.status, 200);
    const harvest::PageReading read = harvest::ReadPage(
        page.body, harvest::Reading::kCurrent, store_->PageUrl(product));
    // The robot check comes with status 200 like a product page, so the verdict is what tells them
    // apart; there are no counts or pictures to compare after it.
    if (product.blocked) {
      EXPECT_EQ(read.verdict, harvest::PageVerdict::kBlocked);
      continue;
    }
    ASSERT_EQ(read.verdict, harvest::PageVerdict::kProduct);
    if (product.format == "site-api") {
      // Read plainly, the shell that asks the site API gives its main pictures only.
      EXPECT_EQ(harvest::FormatName(read.product.format), "dcdata");
      EXPECT_EQ(static_cast<int>(read.product.main.addresses.size()), product.main);
      EXPECT_FALSE(read.product.names_sku || read.product.names_desc);
      continue;
    }
    EXPECT_EQ(harvest::FormatName(read.product.format), product.format);
    EXPECT_EQ(static_cast<int>(read.product.sku.addresses.size()), product.sku);
    EXPECT_EQ(static_cast<int>(read.product.main.addresses.size()), product.main);
    EXPECT_EQ(read.product.names_sku, product.has_sku_list);
    EXPECT_EQ(read.product.names_desc, product.has_desc_url);
    for (const auto* list : {&read.product.sku, &read.product.main}) {
      for (const std::string& address : list->addresses)
        ExpectJpeg(Get(*store_, address), kSize, address);
    }
    // Shows that the reader really removed the suffix: the page must contain the longer address,
    // and asking for that one gives 404. A reader that kept the suffix would therefore find no SKU
    // picture.
    for (const std::string& address : read.product.sku.addresses) {
      EXPECT_NE(page.body.find(address + "_640x640.jpg"), std::string::npos);
      EXPECT_EQ(Get(*store_, address + "_640x640.jpg").status, 404);
    }
    EXPECT_EQ(!read.product.desc_url.empty(), product.has_desc_url);
    if (read.product.desc_url.empty()) continue;
    const Fetched desc = Get(*store_, read.product.desc_url);
    ASSERT_EQ(desc.status, 200) << read.product.desc_url;
    // Makes sure the raw description has escaped ampersands; without one, the check below that the
    // addresses hold no `&amp;` would pass without testing the decoding.
    EXPECT_NE(desc.body.find("&amp;"), std::string::npos);
    const harvest::PictureList pictures =
        harvest::ReadDescription(desc.body, read.product.format);
    EXPECT_EQ(static_cast<int>(pictures.addresses.size()), product.desc);
    for (const std::string& address : pictures.addresses) {
      EXPECT_EQ(address.find("&amp;"), std::string::npos) << address;
      ExpectJpeg(Get(*store_, address), kSize, address);
    }
  }
}

TEST_F(BundledStore, MarkersVaryInCaseAndDescriptionAddressInScheme) {
  // Both flags gather over all readable legacy pages, so one page with each variation is enough.
  // If neither variation were in the catalogue, the other tests would pass without exercising it.
  bool upper_case = false, https = false;
  for (const tools::DemoProduct& product : store_->products()) {
    if (product.page_fails || product.format != "legacy") continue;
    const std::string page = Get(*store_, store_->PageUrl(product)).body;
    upper_case |= page.find(R"(<UL ID="J-SKU-LIST-3")") != std::string::npos;
    https |= page.find(R"(window.runParams.detailDesc="https://127.0.0.1:)") !=
             std::string::npos;
  }
  EXPECT_TRUE(upper_case);
  EXPECT_TRUE(https);
}

using testing_support::ItemEnds;

// The demo's own run over the bundled catalogue: every file the catalogue promises,
// each a JPEG, and nothing else; the product whose page answers 404 leaves an empty
// folder and the run one skip line, the robot check an empty folder, its own line and
// the run's closing line; each product ends with its format and outcome.
TEST_F(BundledStore, HarvestOfAllPicturesWritesTheFilesTheCatalogueNames) {
  // The process id keeps test processes running at the same time out of each other's folders, and
  // the removal clears what an earlier process with the same id may have left.
  const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) /
                                    ("demo_store_harvest_" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "images");
  const std::string job_list = (dir / "web.txt").string();
  // The stream is a temporary, so the file is written out and closed at the end of this statement,
  // before the run opens it. Binary mode keeps the CR LF line ends as the store gave them.
  std::ofstream(job_list, std::ios::binary) << store_->JobList();

  auto log = std::make_shared<base::MemoryRunLog>();
  // Shared with the run, which may outlive a failed wait.
  auto ended = std::make_shared<std::promise<void>>();
  std::future<void> done = ended->get_future();
  harvest::RunRequest request;
  request.job_list_path = base::SystemPath::FromNative(job_list);
  request.target = harvest::HarvestTarget::kAll;
  request.save_folder = base::SystemPath::FromNative((dir / "images").string() + "/");
  request.caption = "demo";
  // As the demo runs it: the shell that asks the site API is read through the browser.
  const bool browser = !browser::FindBrowser().empty();
  request.browser_use = harvest::BrowserUse::kAuto;
  request.browser.api_grace = std::chrono::seconds(1);
  request.browser.extra_args = {"--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"};
  auto ends = std::make_shared<ItemEnds>();
  request.observers.push_back(ends);
  // The callback holds its own reference to the promise, and the log and observer are shared too.
  // If the wait below times out and the test returns, the run can still use them.
  ASSERT_TRUE(harvest::StartRun(request, log, [ended] { ended->set_value(); }));
  ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);

  const harvest::Texts& texts = harvest::UserTexts();
  int skip_lines = 0, blocked_lines = 0, summary_lines = 0;
  for (const std::string& line : log->Lines()) {
    // The current reading names the product's line and the cause.
    skip_lines += line.starts_with(texts.line_intro) &&
                  line.find(texts.item_failed) != std::string::npos;
    blocked_lines += line.ends_with(texts.blocked);
    summary_lines +=
        line == texts.blocked_summary_intro + "1" + texts.blocked_summary_outro;
  }
  EXPECT_EQ(blocked_lines, 1);
  EXPECT_EQ(summary_lines, 1);
  const std::map<std::size_t, harvest::ItemEnded> ends_by_line = ends->ends();
  ASSERT_EQ(ends_by_line.size(), store_->products().size());
  int failing = 0;
  std::size_t line = 0;
  for (const tools::DemoProduct& product : store_->products()) {
    SCOPED_TRACE(product.item_id);
    // Results are keyed by job-list line, counted from 1, while products are walked in catalogue
    // order, so the counter goes up before the lookup. It has to advance for every product, also
    // for those that leave the loop early.
    const harvest::ItemEnded& end = ends_by_line.at(++line);
    // Without a browser the shell that asks the site API is read as the plain shell,
    // whose SKU and description pictures are not there to store.
    const bool plain_shell = product.format == "dcdata" ||
                             (product.format == "site-api" && !browser);
    // The order of the cases matters: a failed page or a block decides the outcome before pictures
    // are considered. A missing picture or a plain shell then makes it partial; a site-api product
    // read through the browser falls through to harvested.
    const harvest::ItemOutcome outcome =
        product.page_fails                             ? harvest::ItemOutcome::kFailed
        : product.blocked                              ? harvest::ItemOutcome::kBlocked
        : !product.missing_file.empty() || plain_shell ? harvest::ItemOutcome::kPartial
                                                       : harvest::ItemOutcome::kHarvested;
    EXPECT_EQ(harvest::OutcomeName(end.outcome), harvest::OutcomeName(outcome))
        << end.error;
    if (!product.page_fails && !product.blocked) {
      ASSERT_TRUE(end.format.has_value());
      EXPECT_EQ(harvest::FormatName(*end.format), plain_shell ? "dcdata" : product.format);
    }
    // The two kinds a plain shell cannot supply are the SKU and description pictures. A picture
    // that answers 404 does not count here, since its kind was still named by the page.
    EXPECT_EQ(end.unavailable.size(), plain_shell ? 2u : 0u);
    failing += product.page_fails;
    std::vector<std::string> want;
    auto add = [&](const char* prefix, int count) {
      for (int n = 1; n <= count; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%.3d.jpg", prefix, n);
        // A missing picture leaves a gap and the later numbers stay put: with a count of 4 and
        // `[A]Main_002.jpg` missing, files 001, 003 and 004 are expected.
        if (name != product.missing_file) want.push_back(name);
      }
    };
    if (!product.page_fails) {
      add("[A]Main_", product.main);
      add("[B]SKU_", product.has_sku_list && !plain_shell ? product.sku : 0);
      add("[C]DESC_", plain_shell ? 0 : product.desc);
      if (product.has_video) want.push_back("[D]VIDEO_001.mp4");
    }
    std::sort(want.begin(), want.end());
    std::vector<std::string> got;
    const std::filesystem::path folder = dir / "images" / product.item_id;
    if (want.empty()) {
      EXPECT_FALSE(std::filesystem::exists(folder)) << "a product that stored nothing";
      continue;
    }
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      // The harvest's own record files may lie beside the pictures; they are skipped so that the
      // comparison covers pictures and videos alone.
      if (entry.path().filename() == harvest::kProductRecordName ||
          entry.path().filename() == harvest::kVariantsFileName ||
          entry.path().filename() == harvest::kProductFileName)
        continue;
      got.push_back(entry.path().filename().string());
      std::ifstream file(entry.path(), std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(file), {}};
      if (entry.path().extension() == ".mp4") {
        // An MP4 file opens with a four-byte box size followed by the box type, so the type `ftyp`
        // is looked for at offset 4.
        EXPECT_EQ(bytes.substr(4, 4), "ftyp") << "stored as it came";
        continue;
      }
      EXPECT_TRUE(imaging::DecodeJpeg(bytes).has_value()) << got.back();
    }
    // A directory is listed in no fixed order, so both lists are sorted before they are compared.
    // Equality then catches surplus files as well as absent ones.
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
  }
  EXPECT_EQ(skip_lines, failing);
  std::filesystem::remove_all(dir);
}

TEST(GeneratedStore, SplitsPicturesOverTheSections) {
  tools::DemoStore store({.products = 3, .pictures_per_product = 7, .picture_size = 32});
  ASSERT_TRUE(store.Start().has_value());
  ASSERT_EQ(store.products().size(), 3u);
  for (const tools::DemoProduct& product : store.products()) {
    SCOPED_TRACE(product.item_id);
    // The three sections must add up to the 7 pictures asked for, although 7 does not divide
    // evenly by three; over 3 products that makes the 21 entries expected of PictureBytes below.
    EXPECT_EQ(product.sku + product.main + product.desc, 7);
    EXPECT_GT(product.sku, 0);
    EXPECT_TRUE(product.missing_file.empty());
    const Fetched page = Get(store, store.PageUrl(product));
    EXPECT_EQ(page.status, 200);
    const std::vector<std::string> main =
        Quoted(text::TextBetween(page.body, "window.runParams.imageBigViewURL=", "]"));
    ASSERT_EQ(static_cast<int>(main.size()), product.main);
    ExpectJpeg(Get(store, main.front()), 32, main.front());
  }
  EXPECT_EQ(store.PictureBytes().size(), 21u);
  EXPECT_EQ(
      Get(store, "http://127.0.0.1:" + std::to_string(store.port()) + "/nothing").status,
      404);
}

// Covers the store's life cycle: a second Start is refused while the first is in force, a repeated
// Stop does no harm, and the same object can serve again. Start may pick another free port the
// second time, so the page address is asked for after the restart.
TEST(DemoStore, StartsAgainAfterStopAndRefusesASecondStart) {
  tools::DemoStore store({.products = 1, .pictures_per_product = 1, .picture_size = 8});
  ASSERT_TRUE(store.Start().has_value());
  EXPECT_FALSE(store.Start().has_value());
  store.Stop();
  store.Stop();
  ASSERT_TRUE(store.Start().has_value());
  EXPECT_EQ(Get(store, store.PageUrl(store.products().front())).status, 200);
}

}  // namespace
