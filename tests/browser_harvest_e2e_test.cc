// Products of the fake marketplace harvested end to end with the browser in the run:
// the shell read through its site-API answer, the plain reading standing wherever the
// browser adds nothing, --browser never, and a run without an installed browser. The
// real Chromium runs headless on 127.0.0.1 (as "nobody" when the tests run as root).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/run_log.h"
#include "base/running_as_root.h"
#include "base/system_path.h"
#include "browser/browser_page_source.h"
#include "browser/child_process.h"
#include "harvest/failure_cause.h"
#include "harvest/harvest_item.h"
#include "harvest/log_observer.h"
#include "harvest/page_source.h"
#include "harvest/prepare_items.h"
#include "harvest/product_record.h"
#include "harvest/run.h"
#include "harvest/texts.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/virtual_display.h"
#include "tools/fake_marketplace.h"

namespace fs = std::filesystem;

namespace {

using harvest::ItemOutcome;
using tools::FakeKind;

class Recorder : public harvest::RunObserver {
 public:
  explicit Recorder(std::shared_ptr<base::RunLog> log)
      : log_(log, harvest::Reading::kCurrent) {}
  void OnItemRead(const harvest::ItemRead& event) override { log_.OnItemRead(event); }
  void OnPicture(const harvest::PictureDone& event) override { log_.OnPicture(event); }
  void OnItemEnd(const harvest::ItemEnded& event) override {
    ends.push_back(event);
    log_.OnItemEnd(event);
  }
  void OnBrowserWindowWait(const harvest::BrowserWindowWait& event) override {
    window.push_back(event);
    log_.OnBrowserWindowWait(event);
  }
  void OnBrowserUnavailable(const harvest::BrowserUnavailable& event) override {
    unavailable.push_back(event);
    log_.OnBrowserUnavailable(event);
  }
  void OnRequest(const harvest::RequestMade& event) override {
    requests.push_back(event);
  }
  std::vector<harvest::ItemEnded> ends;
  std::vector<harvest::RequestMade> requests;
  std::vector<harvest::BrowserUnavailable> unavailable;
  std::vector<harvest::BrowserWindowWait> window;

 private:
  harvest::LogObserver log_;
};

class BrowserHarvest : public testing::Test {
 protected:
  void SetUp() override {
    if (browser::FindBrowser().empty()) GTEST_SKIP() << "chromium is not installed";
    ASSERT_TRUE(market_.Start());
  }

  static browser::BrowserOptions Options() {
    browser::BrowserOptions options;
    options.extra_args = {"--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"};
    options.page_wait = std::chrono::seconds(20);
    options.api_grace = std::chrono::seconds(2);
    options.profile_folder = (fs::temp_directory_path() /
                              ("velmar-browser-harvest-" + std::to_string(getpid())))
                                 .string();
    return options;
  }

  // Harvests `kinds` in order, every picture kind, one product after the other.
  void Harvest(const std::vector<FakeKind>& kinds, harvest::BrowserUse use,
               browser::BrowserOptions options = Options()) {
    harvest::RunState run;
    for (FakeKind kind : kinds) run.url_list.push_back(market_.Url(market_.product(kind).page_path));
    run.item_total = run.url_list.size();
    run.target = harvest::HarvestTarget::kAll;
    run.reading = harvest::Reading::kCurrent;
    run.save_folder = base::SystemPath::FromFs(root_ / "images") + "/";
    run.caption = "c";
    run.browser_use = use;
    if (use != harvest::BrowserUse::kNever) {
      run.browser = harvest::MakeBrowserPageSource(options);
    }
    run.observer = &recorder_;
    run.items =
        harvest::PrepareItems(run.url_list, run.save_folder, run.target, run.reading);
    for (std::size_t i = 0; i < run.url_list.size(); ++i) harvest::HarvestItem(run, i);
    if (run.browser) run.browser->Shutdown();
    browser::RemoveFolder(options.profile_folder);
  }

  tools::FakeMarketplace market_;
  testing_support::TempFolder temp_folder_{"browser_harvest_e2e_"};
  fs::path root_ = temp_folder_.path();
  std::shared_ptr<base::MemoryRunLog> log_ = std::make_shared<base::MemoryRunLog>();
  Recorder recorder_{log_};
};

TEST_F(BrowserHarvest, AutoReadsTheShellThroughTheSiteApiAndKeepsThePlainReadingElsewhere) {
  const std::vector<FakeKind> kinds = {FakeKind::kShell, FakeKind::kTokenRetry,
                                       FakeKind::kApiFails, FakeKind::kApiHttpError,
                                       FakeKind::kNoApiCall, FakeKind::kRobotCheck};
  Harvest(kinds, harvest::BrowserUse::kAuto);
  struct Want {
    ItemOutcome outcome;
    const char* format;
    int sku, main, desc;
    const char* browser;  // in ItemEnded::browser
  };
  const Want kWant[] = {
      {ItemOutcome::kHarvested, "site-api", 3, 5, 4, "site-api"},
      {ItemOutcome::kHarvested, "site-api", 4, 2, 1, "site-api"},
      // The shell's main pictures are stored, but without the site API's answer its
      // SKU and description pictures are not read: the product is not harvested.
      {ItemOutcome::kPartial, "dcdata", 0, 4, 0, "FAIL_SYS_ILLEGAL_ACCESS"},
      {ItemOutcome::kPartial, "dcdata", 0, 2, 0, "status 503"},
      {ItemOutcome::kPartial, "dcdata", 0, 3, 0, "did not ask for the site API"},
      // The browser met the robot check as the plain fetch did, and says so.
      {ItemOutcome::kBlocked, "", 0, 0, 0, "the browser met the robot check"},
  };
  ASSERT_EQ(recorder_.ends.size(), kinds.size());
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1));
    const harvest::ItemEnded& end = recorder_.ends[i];
    EXPECT_EQ(harvest::OutcomeName(end.outcome), harvest::OutcomeName(kWant[i].outcome))
        << end.error;
    EXPECT_EQ(end.format ? std::string(harvest::FormatName(*end.format)) : "",
              kWant[i].format);
    EXPECT_EQ(end.sku, kWant[i].sku);
    EXPECT_EQ(end.main, kWant[i].main);
    EXPECT_EQ(end.desc, kWant[i].desc);
    EXPECT_EQ(end.failed, 0);
    EXPECT_NE(end.browser.find(kWant[i].browser), std::string::npos) << end.browser;
    // The site API names every kind; the shell alone names neither SKU nor description.
    EXPECT_EQ(end.unavailable.empty(), std::string(kWant[i].format) != "dcdata");
    EXPECT_EQ(end.missing, end.unavailable);
    if (end.outcome == ItemOutcome::kPartial) {
      EXPECT_EQ(end.error, "sku and desc pictures not read: " + end.browser);
    }
  }
  const fs::path shell = root_ / "images" / market_.product(FakeKind::kShell).item_id;
  for (const char* file : {"[B]SKU_003.jpg", "[A]Main_005.jpg", "[C]DESC_004.jpg"}) {
    EXPECT_TRUE(fs::is_regular_file(shell / file)) << file;
  }
  EXPECT_TRUE(recorder_.unavailable.empty());
  // Each site API call the pages made in the browser is told, with the page it was
  // made from.
  int api_calls = 0;
  std::vector<std::size_t> browser_pages;
  for (const harvest::RequestMade& request : recorder_.requests) {
    if (request.what == "site API") {
      ++api_calls;
      EXPECT_TRUE(request.address.starts_with(market_.Url("/"))) << request.address;
    }
    if (request.what == "browser page") browser_pages.push_back(request.line);
  }
  EXPECT_EQ(api_calls, market_.api_calls());
  EXPECT_GE(api_calls, 5);  // the token's retry among them
  EXPECT_EQ(browser_pages, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6}));
}

// The site API's demand for the robot check is the robot check: nothing of the shell is
// stored, the seller is told what to do, and the host is left alone for the run.
TEST_F(BrowserHarvest, TheSiteApisValidationBlocksTheProductAndItsHost) {
  Harvest({FakeKind::kApiValidates, FakeKind::kShell}, harvest::BrowserUse::kAuto);
  ASSERT_EQ(recorder_.ends.size(), 2u);
  const harvest::ItemEnded& checked = recorder_.ends[0];
  EXPECT_EQ(harvest::OutcomeName(checked.outcome), "blocked") << checked.error;
  EXPECT_FALSE(checked.held_back);
  EXPECT_NE(checked.error.find("FAIL_SYS_USER_VALIDATE"), std::string::npos)
      << checked.error;
  EXPECT_EQ(checked.main + checked.sku + checked.desc, 0);
  EXPECT_FALSE(
      fs::exists(root_ / "images" / market_.product(FakeKind::kApiValidates).item_id));
  const harvest::ItemEnded& after = recorder_.ends[1];
  EXPECT_EQ(after.outcome, ItemOutcome::kBlocked);
  EXPECT_TRUE(after.held_back);
  const harvest::Texts& t = harvest::UserTexts();
  const std::vector<std::string> lines = log_->Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      t.item_intro + "1" + t.item_outro + t.blocked),
            lines.end());
}

// A shell whose script sends the browser's tab on to the robot check is the robot check,
// as the plain page would be: nothing of the shell stored, the host left alone for the
// run, and the next run reads the page again.
TEST_F(BrowserHarvest, AShellThatSendsTheBrowserToTheRobotCheckIsBlocked) {
  const std::string page = market_.product(FakeKind::kShellToCheck).page_path;
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const std::size_t before = recorder_.ends.size();
    Harvest({FakeKind::kShellToCheck, FakeKind::kShell}, harvest::BrowserUse::kAuto);
    ASSERT_EQ(recorder_.ends.size(), before + 2);
    const harvest::ItemEnded& checked = recorder_.ends[before];
    EXPECT_EQ(harvest::OutcomeName(checked.outcome), "blocked") << checked.error;
    EXPECT_EQ(harvest::CauseId(checked.cause_code), harvest::CauseId(base::Cause::kRobotCheck));
    EXPECT_EQ(checked.browser, "the browser met the robot check");
    EXPECT_NE(checked.error.find("/_____tmd_____/punish"), std::string::npos)
        << checked.error;
    EXPECT_EQ(checked.main + checked.sku + checked.desc, 0);
    EXPECT_FALSE(
        fs::exists(root_ / "images" / market_.product(FakeKind::kShellToCheck).item_id));
    const harvest::ItemEnded& after = recorder_.ends[before + 1];
    EXPECT_EQ(after.outcome, ItemOutcome::kBlocked);
    EXPECT_TRUE(after.held_back);
  }
  // The plain client asked for the page on each run; the shell behind it never.
  int page_requests = 0;
  for (const harvest::RequestMade& request : recorder_.requests)
    if (request.what == "page" && request.address == market_.Url(page)) ++page_requests;
  EXPECT_EQ(page_requests, 2);
  EXPECT_EQ(market_.api_calls(), 0);
  const harvest::Texts& t = harvest::UserTexts();
  const std::vector<std::string> lines = log_->Lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      t.item_intro + "1" + t.item_outro + t.blocked),
            lines.end());
}

TEST_F(BrowserHarvest, NeverGivesTheShellsMainPicturesOnly) {
  Harvest({FakeKind::kShell}, harvest::BrowserUse::kNever);
  ASSERT_EQ(recorder_.ends.size(), 1u);
  const harvest::ItemEnded& end = recorder_.ends[0];
  EXPECT_EQ(end.outcome, ItemOutcome::kPartial);
  EXPECT_EQ(end.error,
            "sku and desc pictures not read: the page needs the browser, which is off");
  EXPECT_EQ(harvest::FormatName(*end.format), "dcdata");
  EXPECT_EQ(end.main, 5);
  EXPECT_EQ(end.sku + end.desc, 0);
  EXPECT_TRUE(end.browser.empty());
  EXPECT_EQ(market_.api_calls(), 0);
}

// A shell read without the browser stores its main pictures and says it is partial; the
// next run with the browser reads the page again and fetches only what was missing.
TEST_F(BrowserHarvest, AShellReadWithoutTheBrowserIsMendedByTheNextRun) {
  Harvest({FakeKind::kShell}, harvest::BrowserUse::kNever);
  ASSERT_EQ(recorder_.ends.size(), 1u);
  EXPECT_EQ(recorder_.ends[0].outcome, ItemOutcome::kPartial);
  const fs::path folder = root_ / "images" / market_.product(FakeKind::kShell).item_id;
  const harvest::ProductRecord first =
      harvest::ReadProductRecord(base::SystemPath::FromFs(folder) + "/").value();
  EXPECT_EQ(first.outcome, "partial");
  EXPECT_EQ(first.missing, (std::vector<std::string>{"sku", "desc"}));

  Harvest({FakeKind::kShell}, harvest::BrowserUse::kAuto);
  ASSERT_EQ(recorder_.ends.size(), 2u);
  const harvest::ItemEnded& again = recorder_.ends[1];
  EXPECT_EQ(again.outcome, ItemOutcome::kHarvested) << again.error;
  EXPECT_EQ(again.sku, 3);
  EXPECT_EQ(again.main, 5);
  EXPECT_EQ(again.desc, 4);
  // The main pictures came from the first run, untouched.
  EXPECT_EQ(again.kept, 5);
  const harvest::ProductRecord second =
      harvest::ReadProductRecord(base::SystemPath::FromFs(folder) + "/").value();
  EXPECT_EQ(second.outcome, "harvested");
  EXPECT_TRUE(second.missing.empty());
  EXPECT_EQ(second.pictures.size(), 12u);
}

TEST_F(BrowserHarvest, AlwaysSkipsThePlainFetch) {
  Harvest({FakeKind::kShell}, harvest::BrowserUse::kAlways);
  ASSERT_EQ(recorder_.ends.size(), 1u);
  EXPECT_EQ(harvest::FormatName(*recorder_.ends[0].format), "site-api");
  EXPECT_EQ(recorder_.ends[0].sku, 3);
}

TEST_F(BrowserHarvest, WithoutABrowserTheRunSaysSoOnceAndReadsPlainly) {
  browser::BrowserOptions options = Options();
  options.search_path = "/nonexistent";
  Harvest({FakeKind::kShell, FakeKind::kShellJson}, harvest::BrowserUse::kAuto, options);
  ASSERT_EQ(recorder_.ends.size(), 2u);
  for (const harvest::ItemEnded& end : recorder_.ends) {
    EXPECT_EQ(end.outcome, ItemOutcome::kPartial);
    EXPECT_EQ(harvest::FormatName(*end.format), "dcdata");
  }
  ASSERT_EQ(recorder_.unavailable.size(), 1u);
  EXPECT_TRUE(recorder_.unavailable[0].not_installed);
  EXPECT_NE(recorder_.unavailable[0].cause.find("not in /nonexistent"), std::string::npos);
  const std::vector<std::string> lines = log_->Lines();
  int missing = 0;
  for (const std::string& line : lines)
    missing += line == harvest::UserTexts().browser_missing;
  EXPECT_EQ(missing, 1);
  EXPECT_EQ(market_.api_calls(), 0);
}

// A robot check in visible mode: the run says so and waits for a person in the window
// (a virtual display here, where nobody passes it), then ends the product as blocked.
TEST_F(BrowserHarvest, VisibleWaitsForTheRobotCheckInTheWindow) {
  testing_support::VirtualDisplay display;
  if (display.missing()) GTEST_SKIP() << display.error();
  ASSERT_EQ(display.error(), "");
  browser::BrowserOptions options = Options();
  options.visible = true;
  options.page_wait = std::chrono::seconds(3);
  const auto started = std::chrono::steady_clock::now();
  Harvest({FakeKind::kRobotCheck}, harvest::BrowserUse::kVisible, options);
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  ASSERT_EQ(recorder_.ends.size(), 1u);
  EXPECT_EQ(recorder_.ends[0].outcome, ItemOutcome::kBlocked);
  ASSERT_EQ(recorder_.window.size(), 2u);
  EXPECT_FALSE(recorder_.window[0].done);
  EXPECT_TRUE(recorder_.window[1].done);
  const harvest::Texts& t = harvest::UserTexts();
  const std::vector<std::string> lines = log_->Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), t.item_intro + "1" + t.item_outro + t.browser_window);
}

// In visible mode a page that is no robot check is taken after the usual grace: the
// run knows the check, and only the check holds the window for the long wait.
TEST_F(BrowserHarvest, VisibleTakesAPageThatIsNoCheckAfterTheGrace) {
  testing_support::VirtualDisplay display;
  if (display.missing()) GTEST_SKIP() << display.error();
  ASSERT_EQ(display.error(), "");
  browser::BrowserOptions options = Options();
  options.visible = true;
  options.page_wait = std::chrono::minutes(2);
  const auto started = std::chrono::steady_clock::now();
  Harvest({FakeKind::kNoApiCall}, harvest::BrowserUse::kVisible, options);
  // Only a read that waited the whole wait takes as long.
  EXPECT_LT(std::chrono::steady_clock::now() - started, options.page_wait);
  ASSERT_EQ(recorder_.ends.size(), 1u);
  // Taken, and read as the shell it is: not harvested, but not blocked either.
  EXPECT_EQ(recorder_.ends[0].outcome, ItemOutcome::kPartial);
}

}  // namespace
