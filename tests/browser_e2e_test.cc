// The browser page source against the real Chromium, headless, and the fake marketplace
// on 127.0.0.1 (as the user "nobody" when the tests run as root).
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/running_as_root.h"
#include "browser/browser_page_source.h"
#include "browser/child_process.h"
#include "harvest/site_api_page_reader.h"
#include "net/fetch_page.h"
#include "net/fetch_raw.h"
#include "tests/fixtures/on_exit.h"
#include "tests/virtual_display.h"
#include "tools/fake_marketplace.h"
#include "tools/loopback_server.h"

namespace browser {
namespace {

using tools::FakeKind;
using tools::FakeMarketplace;

// Every host name but 127.0.0.1 fails to resolve inside the browser: nothing a page
// names can leave the machine.
BrowserOptions TestOptions() {
  BrowserOptions options;
  options.extra_args = {"--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"};
  options.site_api_marker = harvest::kSiteApiMarker;
  options.page_wait = std::chrono::seconds(20);
  options.api_grace = std::chrono::seconds(2);
  options.command_wait = std::chrono::seconds(15);
  options.profile_folder = (std::filesystem::temp_directory_path() /
                            ("velmar-browser-test-" + std::to_string(getpid())))
                               .string();
  return options;
}

bool BrowserInstalled() { return !FindBrowser().empty(); }

// One marketplace and one browser for the cases that do not end the browser.
class BrowserPageSourceTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    market_ = new FakeMarketplace();
    ASSERT_TRUE(market_->Start());
    source_ = new BrowserPageSource(TestOptions());
  }
  static void TearDownTestSuite() {
    delete source_;
    delete market_;
    RemoveFolder(TestOptions().profile_folder);
  }
  void SetUp() override {
    if (!BrowserInstalled()) GTEST_SKIP() << "chromium is not installed";
  }
  static std::string PageUrl(FakeKind kind) {
    return market_->Url(market_->product(kind).page_path);
  }
  static FakeMarketplace* market_;
  static BrowserPageSource* source_;
};

FakeMarketplace* BrowserPageSourceTest::market_ = nullptr;
BrowserPageSource* BrowserPageSourceTest::source_ = nullptr;

TEST_F(BrowserPageSourceTest, TakesTheSiteApiAnswerAndTheFilledDocument) {
  struct Row {
    const char* name;
    FakeKind kind;
    const char* answer_starts;
    int sku_images;
  };
  const Row kRows[] = {
      {"JSONP through a script element", FakeKind::kShell, " mtopjsonp1({", 3},
      {"JSON through fetch", FakeKind::kShellJson, "{\"api\":", 2},
      {"the answer of the retry after the token failure", FakeKind::kTokenRetry,
       "{\"api\":", 4},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const std::string url = PageUrl(row.kind);
    base::Result<BrowserPage> page = source_->ReadProductPage(url);
    ASSERT_TRUE(page) << page.error().detail;
    EXPECT_EQ(page->url, url);
    EXPECT_EQ(page->status, 200);
    ASSERT_TRUE(page->api_answer) << page->api_missing;
    EXPECT_TRUE(page->api_answer->starts_with(row.answer_starts)) << *page->api_answer;
    EXPECT_NE(page->api_answer->find("\"pcDescUrl\""), std::string::npos);
    // UTF-8 of the answer arrives intact.
    EXPECT_NE(page->api_answer->find("SUCCESS::调用成功"), std::string::npos);
    // The document is taken after the page's script has drawn the answer.
    EXPECT_NE(page->html.find("data-api=\"filled\""), std::string::npos);
    std::size_t images = 0;
    for (std::size_t at = 0; (at = page->html.find("class=\"sku-item--image", at)) != std::string::npos;
         ++at) {
      ++images;
    }
    EXPECT_EQ(images, static_cast<std::size_t>(row.sku_images));
  }
}

// What the browser hands over is what the harvest needs: the site-api reader finds
// every kind in it, and each address it gives is an original the plain client fetches.
TEST_F(BrowserPageSourceTest, TheAnswerNamesEveryPictureKindAsFetchableOriginals) {
  const tools::FakeProduct& product = market_->product(FakeKind::kShell);
  // The plain client sees the shell only.
  base::Result<std::string> shell = net::FetchPage(PageUrl(FakeKind::kShell), false);
  ASSERT_TRUE(shell) << shell.error().detail;
  EXPECT_NE(shell->find("window._d_c_.isCSR = true"), std::string::npos);
  EXPECT_EQ(shell->find("skuPropertyImagePath\":"), std::string::npos);

  base::Result<BrowserPage> page = source_->ReadProductPage(PageUrl(FakeKind::kShell));
  ASSERT_TRUE(page) << page.error().detail;
  ASSERT_TRUE(page->api_answer) << page->api_missing;
  base::Result<harvest::ProductPage> read = harvest::ReadSiteApiPage(*page->api_answer);
  ASSERT_TRUE(read) << read.error().detail;
  EXPECT_EQ(read->format, harvest::PageFormat::kSiteApi);
  ASSERT_EQ(read->sku.addresses.size(), std::size_t(product.sku));
  ASSERT_EQ(read->main.addresses.size(), std::size_t(product.main));
  EXPECT_EQ(read->sku.addresses[0], market_->Url("/kf/S" + product.item_id + "s1.jpg"));
  EXPECT_EQ(read->main.addresses[4], market_->Url("/kf/S" + product.item_id + "m5.jpg"));
  for (const auto* list : {&read->sku.addresses, &read->main.addresses}) {
    for (const std::string& address : *list) {
      SCOPED_TRACE(address);
      EXPECT_TRUE(net::FetchRaw(address, false).starts_with("\xFF\xD8\xFF"));
    }
  }
  base::Result<std::string> description = net::FetchPage(read->desc_url, false);
  ASSERT_TRUE(description) << description.error().detail;
  std::size_t pictures = 0;
  for (std::size_t at = 0; (at = description->find("<img src=", at)) != std::string::npos; ++at) {
    ++pictures;
  }
  EXPECT_EQ(pictures, std::size_t(product.desc));
}

TEST_F(BrowserPageSourceTest, APageWithoutAUsableAnswerStillGivesItsDocument) {
  struct Row {
    const char* name;
    FakeKind kind;
    bool has_answer;
    const char* missing;      // in api_missing
    const char* html;         // in the document
    const char* url_holds;
  };
  const Row kRows[] = {
      {"the site's failure code comes as an answer", FakeKind::kApiFails, true, "",
       "data-api=\"failed\"", "/item/"},
      {"an error status is no answer", FakeKind::kApiHttpError, false, "status 503",
       "data-api=\"failed\"", "/item/"},
      {"a page that never asks", FakeKind::kNoApiCall, false, "did not ask", "window._d_c_",
       "/item/"},
      {"the robot check reached by a redirect", FakeKind::kRobotCheck, false, "did not ask",
       "Captcha Interception", "/_____tmd_____/punish?x5secdata="},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const auto started = std::chrono::steady_clock::now();
    base::Result<BrowserPage> page = source_->ReadProductPage(PageUrl(row.kind));
    ASSERT_TRUE(page) << page.error().detail;
    EXPECT_EQ(page->api_answer.has_value(), row.has_answer);
    if (page->api_answer) {
      EXPECT_NE(page->api_answer->find("FAIL_SYS_ILLEGAL_ACCESS"), std::string::npos);
    }
    EXPECT_NE(page->api_missing.find(row.missing), std::string::npos) << page->api_missing;
    EXPECT_NE(page->html.find(row.html), std::string::npos);
    EXPECT_NE(page->url.find(row.url_holds), std::string::npos) << page->url;
    // Given up after the grace, not after the whole page wait.
    EXPECT_LT(std::chrono::steady_clock::now() - started, TestOptions().page_wait);
  }
}

TEST_F(BrowserPageSourceTest, OpensOnlyWebAddresses) {
  for (const char* url : {"file:///etc/passwd", "FILE:///etc/passwd", "javascript:alert(1)",
                          "data:text/html,<b>x</b>", "chrome://settings", "about:blank",
                          "/item/1.html", ""}) {
    SCOPED_TRACE(url);
    base::Result<BrowserPage> page = source_->ReadProductPage(url);
    ASSERT_FALSE(page);
    EXPECT_EQ(page.error().code, base::ErrorCode::kUnsupported);
  }
}

TEST_F(BrowserPageSourceTest, PageContentCannotReachLocalFilesNorDownload) {
  tools::LoopbackServer server(4);
  server.server().Get("/to-file", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(
        "<html><body><iframe src=\"file:///etc/passwd\"></iframe>"
        "<script>fetch('file:///etc/passwd').then(r=>r.text())"
        ".then(t=>document.body.append(t)).catch(()=>{});"
        "setTimeout(function(){location.href='file:///etc/passwd';},50);</script></body></html>",
        "text/html");
  });
  server.server().Get("/download", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("Content-Disposition", "attachment; filename=\"velmar-leak-7f3a.bin\"");
    response.set_content("velmar-leak-contents", "application/octet-stream");
  });
  server.server().Get("/to-download", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(
        "<html><body><a id=a href=\"/download\" download>x</a>"
        "<script>document.getElementById('a').click();"
        "setTimeout(function(){location.href='/download';},50);</script></body></html>",
        "text/html");
  });
  server.server().Get("/redirect-to-file", [](const httplib::Request&, httplib::Response& response) {
    response.set_redirect("file:///etc/passwd");
  });
  base::Result<int> port = server.Start(0);
  ASSERT_TRUE(port);
  const std::string base = "http://127.0.0.1:" + std::to_string(*port);
  base::Result<BrowserPage> page = source_->ReadProductPage(base + "/to-file");
  ASSERT_TRUE(page) << page.error().detail;
  EXPECT_EQ(page->html.find("root:"), std::string::npos);
  EXPECT_TRUE(page->url.starts_with("http://127.0.0.1:")) << page->url;
  base::Result<BrowserPage> redirected = source_->ReadProductPage(base + "/redirect-to-file");
  ASSERT_FALSE(redirected);
  EXPECT_EQ(redirected.error().code, base::ErrorCode::kNetwork);
  EXPECT_NE(redirected.error().detail.find("ERR_UNSAFE_REDIRECT"), std::string::npos)
      << redirected.error().detail;

  (void)source_->ReadProductPage(base + "/to-download");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // Wherever the browser could have saved it: its profile, its home, /tmp.
  std::error_code ignored;
  for (const std::string& folder : {std::string("/tmp"), TestOptions().profile_folder}) {
    for (auto entry = std::filesystem::recursive_directory_iterator(
             folder, std::filesystem::directory_options::skip_permission_denied, ignored);
         entry != std::filesystem::recursive_directory_iterator(); entry.increment(ignored)) {
      EXPECT_EQ(entry->path().filename().string().find("velmar-leak-7f3a"), std::string::npos)
          << entry->path();
    }
  }
}

TEST_F(BrowserPageSourceTest, RunsSandboxedAndAsNobodyWhenRoot) {
  ASSERT_TRUE(source_->ReadProductPage(PageUrl(FakeKind::kNoApiCall)));
  const int pid = source_->browser_pid();
  ASSERT_GT(pid, 0);
  std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
  std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  EXPECT_EQ(args.find("--no-sandbox"), std::string::npos);
  EXPECT_NE(args.find("--headless=new"), std::string::npos);
  EXPECT_NE(args.find("--remote-debugging-pipe"), std::string::npos);
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  std::string uid;
  while (std::getline(status, line)) {
    if (line.starts_with("Uid:")) uid = line;
  }
  if (base::RunningAsRoot()) {
    base::Result<Identity> nobody = UnprivilegedIdentity();
    ASSERT_TRUE(nobody);
    EXPECT_TRUE(uid.starts_with("Uid:\t" + std::to_string(nobody->uid) + "\t")) << uid;
  } else {
    EXPECT_TRUE(uid.starts_with("Uid:\t" + std::to_string(getuid()) + "\t")) << uid;
  }
}

// Cases that end, break or configure their own browser.
class OwnBrowserTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!BrowserInstalled()) GTEST_SKIP() << "chromium is not installed";
    ASSERT_TRUE(market_.Start());
  }
  void TearDown() override { RemoveFolder(TestOptions().profile_folder); }
  std::string PageUrl(FakeKind kind) const { return market_.Url(market_.product(kind).page_path); }
  FakeMarketplace market_;
};

TEST_F(OwnBrowserTest, ABrowserThatIsNotInstalledIsOneClearResult) {
  BrowserOptions options = TestOptions();
  options.search_path = "/nonexistent:/also-not";
  BrowserPageSource source(options);
  for (int i = 0; i < 2; ++i) {
    base::Result<BrowserPage> page = source.ReadProductPage(PageUrl(FakeKind::kShell));
    ASSERT_FALSE(page);
    EXPECT_EQ(page.error().code, base::ErrorCode::kUnsupported);
    EXPECT_EQ(source.availability(), Availability::kNotInstalled);
    EXPECT_NE(source.cause().find("\"chromium\" is not in /nonexistent:/also-not"),
              std::string::npos)
        << source.cause();
  }
  EXPECT_EQ(market_.requests(), 0);
}

TEST_F(OwnBrowserTest, ACrashedBrowserIsRestartedOnceThenGivenUp) {
  BrowserPageSource source(TestOptions());
  ASSERT_TRUE(source.ReadProductPage(PageUrl(FakeKind::kShell)));
  kill(source.browser_pid(), SIGKILL);
  base::Result<BrowserPage> again = source.ReadProductPage(PageUrl(FakeKind::kShell));
  ASSERT_TRUE(again) << again.error().detail;
  EXPECT_TRUE(again->api_answer);
  EXPECT_EQ(source.restarts(), 1);
  EXPECT_NE(source.cause().find("closed its pipe"), std::string::npos) << source.cause();

  kill(source.browser_pid(), SIGKILL);
  base::Result<BrowserPage> given_up = source.ReadProductPage(PageUrl(FakeKind::kShell));
  ASSERT_FALSE(given_up);
  EXPECT_EQ(source.availability(), Availability::kGivenUp);
  EXPECT_NE(source.cause().find("again after its restart"), std::string::npos) << source.cause();
  EXPECT_EQ(source.browser_pid(), -1);
  const int requests = market_.requests();
  ASSERT_FALSE(source.ReadProductPage(PageUrl(FakeKind::kShell)));
  EXPECT_EQ(market_.requests(), requests);
}

TEST_F(OwnBrowserTest, AHungBrowserIsEndedAndRestarted) {
  // The usual command wait: a shorter one can take a busy browser for a hung one.
  BrowserPageSource source(TestOptions());
  ASSERT_TRUE(source.ReadProductPage(PageUrl(FakeKind::kNoApiCall)));
  const int hung = source.browser_pid();
  kill(hung, SIGSTOP);
  base::Result<BrowserPage> page = source.ReadProductPage(PageUrl(FakeKind::kShell));
  ASSERT_TRUE(page) << page.error().detail;
  EXPECT_TRUE(page->api_answer);
  EXPECT_EQ(source.restarts(), 1);
  EXPECT_NE(source.cause().find("did not answer"), std::string::npos) << source.cause();
  EXPECT_NE(source.browser_pid(), hung);
  EXPECT_NE(kill(hung, 0), 0) << "the hung browser was left running";
}

TEST_F(OwnBrowserTest, ReadsAtMostTabsPagesAtOnce) {
  tools::FakeMarketplace slow({.api_held = true});
  ASSERT_TRUE(slow.Start());
  BrowserOptions options = TestOptions();
  // The held answer ends only when the test releases it, stops or shuts down:
  // the page wait must not end it first on a loaded machine.
  options.page_wait = std::chrono::minutes(5);
  options.tabs = 2;
  BrowserPageSource source(options);
  std::atomic<int> answered{0};
  {
    std::vector<std::jthread> readers;
    testing_support::OnExit release([&] { slow.ReleaseApi(); });
    for (int i = 0; i < 5; ++i) {
      readers.emplace_back([&] {
        base::Result<BrowserPage> page = source.ReadProductPage(
            slow.Url(slow.product(FakeKind::kShellJson).page_path));
        if (page && page->api_answer) ++answered;
      });
    }
    // Two reads hold their tabs in the held answer; the other three wait for a tab.
    EXPECT_TRUE(slow.WaitForApiCalls(2));
  }
  EXPECT_EQ(answered, 5);
  EXPECT_EQ(slow.api_calls(), 5);
  EXPECT_EQ(slow.api_peak(), 2);
}

TEST_F(OwnBrowserTest, LoadsTheCookiesFile) {
  const std::string cookies = TestOptions().profile_folder + "-cookies.txt";
  {
    std::ofstream out(cookies);
    out << "# Netscape HTTP Cookie File\n"
           "127.0.0.1\tFALSE\t/\tFALSE\t0\tx5sec\t7b22617e\n"
           "#HttpOnly_127.0.0.1\tFALSE\t/item\tFALSE\t4102444800\taep_usuc_f\tsite=glo\n"
           "127.0.0.1\tFALSE\t/elsewhere\tFALSE\t0\tnot_here\t1\n"
           // Not UTF-8: the browser's protocol cannot carry it, so it stays out, and
           // once made every read fail.
           "127.0.0.1\tFALSE\t/\tFALSE\t0\tgbk\t\xD6\xD0\n";
  }
  BrowserOptions options = TestOptions();
  options.cookies = net::LoadedCookies::Read(cookies).value();
  {
    BrowserPageSource source(options);
    ASSERT_TRUE(source.ReadProductPage(PageUrl(FakeKind::kNoApiCall)));
  }
  std::filesystem::remove(cookies);
  const std::string sent = market_.page_cookies();
  EXPECT_NE(sent.find("x5sec=7b22617e"), std::string::npos) << sent;
  EXPECT_NE(sent.find("aep_usuc_f=site=glo"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("not_here"), std::string::npos) << sent;
  EXPECT_EQ(sent.find("gbk="), std::string::npos) << sent;
}

TEST_F(OwnBrowserTest, ShutdownEndsTheBrowserAndLaterReadsFail) {
  BrowserPageSource source(TestOptions());
  ASSERT_TRUE(source.ReadProductPage(PageUrl(FakeKind::kNoApiCall)));
  const int pid = source.browser_pid();
  source.Shutdown();
  EXPECT_EQ(source.browser_pid(), -1);
  EXPECT_NE(kill(pid, 0), 0);
  base::Result<BrowserPage> after = source.ReadProductPage(PageUrl(FakeKind::kShell));
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().code, base::ErrorCode::kUnsupported);
}

// The site API holds its answers until the readers have ended: only the shutdown can
// end them (a read the shutdown missed would take the page without the answer once the
// page wait ran out, and count as read).
TEST_F(OwnBrowserTest, ShutdownDuringReadsEndsThemAll) {
  tools::FakeMarketplace slow({.api_held = true});
  ASSERT_TRUE(slow.Start());
  BrowserOptions options = TestOptions();
  // The held answer ends only when the test releases it, stops or shuts down:
  // the page wait must not end it first on a loaded machine.
  options.page_wait = std::chrono::minutes(5);
  options.tabs = 2;
  BrowserPageSource source(options);
  std::atomic<int> failed{0};
  std::vector<std::jthread> readers;
  testing_support::OnExit release([&] { slow.ReleaseApi(); });
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      if (!source.ReadProductPage(slow.Url(slow.product(FakeKind::kShell).page_path))) ++failed;
    });
  }
  ASSERT_TRUE(slow.WaitForApiCalls(2));
  EXPECT_EQ(slow.api_calls(), 2);
  const int pid = source.browser_pid();
  source.Shutdown();
  for (std::jthread& reader : readers) reader.join();
  EXPECT_EQ(failed, 4);
  EXPECT_NE(kill(pid, 0), 0);
  // A Ctrl-C ends the browser for the run: it is not restarted.
  EXPECT_EQ(source.restarts(), 0);
}

// A window on a virtual display stands in for the seller's desktop.
TEST_F(OwnBrowserTest, VisibleOpensAWindowAndWaitsTheWholePageWait) {
  testing_support::VirtualDisplay display;
  if (display.missing()) GTEST_SKIP() << display.error();
  ASSERT_EQ(display.error(), "");

  BrowserOptions options = TestOptions();
  options.visible = true;
  options.page_wait = std::chrono::seconds(4);
  options.api_grace = std::chrono::milliseconds(200);
  BrowserPageSource source(options);
  base::Result<BrowserPage> page = source.ReadProductPage(PageUrl(FakeKind::kShell));
  ASSERT_TRUE(page) << page.error().detail << " / " << source.cause();
  EXPECT_TRUE(page->api_answer) << page->api_missing;
  std::ifstream cmdline("/proc/" + std::to_string(source.browser_pid()) + "/cmdline");
  std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  EXPECT_EQ(args.find("--headless"), std::string::npos);
  EXPECT_EQ(args.find("--no-sandbox"), std::string::npos);
  // A person may be passing a check in the window, and nothing tells the check: no
  // grace, the whole wait.
  const auto started = std::chrono::steady_clock::now();
  base::Result<BrowserPage> waiting = source.ReadProductPage(PageUrl(FakeKind::kNoApiCall));
  ASSERT_TRUE(waiting) << waiting.error().detail;
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
  EXPECT_FALSE(waiting->api_answer);
  source.Shutdown();
}

// A visible window that knows the robot check waits while the tab shows it and takes
// the page, after the grace, once it is gone: the check passed by a person (here the
// check page's own script, which sets the cookie and reloads as a click would), a page
// that is no check from the start, and a check nobody passes, which takes the whole
// wait. The page never asks for the site API, so only the grace ends the read.
TEST_F(OwnBrowserTest, VisibleWaitsWhileTheCheckIsShownAndNoLonger) {
  testing_support::VirtualDisplay display;
  if (display.missing()) GTEST_SKIP() << display.error();
  ASSERT_EQ(display.error(), "");
  constexpr const char* kCheck =
      "<html><head><title>Captcha Interception</title></head><body>slide to verify"
      "<script>setTimeout(function () {"
      "  document.cookie = 'x5sec=passed; path=/'; location.reload();"
      "}, 1500);</script></body></html>";
  constexpr const char* kStays =
      "<html><head><title>Captcha Interception</title></head><body>slide to verify</body></html>";
  constexpr const char* kProduct = "<html><body>the product</body></html>";
  tools::LoopbackServer server(4);
  server.server().Get("/item/1.html", [&](const httplib::Request& request,
                                          httplib::Response& response) {
    const bool passed =
        request.get_header_value("Cookie").find("x5sec=passed") != std::string::npos;
    response.set_content(passed ? kProduct : kCheck, "text/html");
  });
  server.server().Get("/plain.html", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(kProduct, "text/html");
  });
  server.server().Get("/stays.html", [&](const httplib::Request&, httplib::Response& response) {
    response.set_content(kStays, "text/html");
  });
  base::Result<int> port = server.Start(0);
  ASSERT_TRUE(port);
  const std::string base = "http://127.0.0.1:" + std::to_string(*port);

  std::atomic<int> looks = 0;
  // A read that ends when the check goes ends long before its page wait, which is
  // minutes there: only a hang would reach it. The check nobody passes has a short
  // one, which it must wait out.
  struct Case {
    const char* path;
    bool still_check;  // the document at the end
    std::chrono::seconds page_wait;
    std::chrono::seconds at_least;
  };
  const Case kCases[] = {
      {"/item/1.html", false, std::chrono::minutes(2), std::chrono::seconds(1)},
      {"/plain.html", false, std::chrono::minutes(2), std::chrono::seconds(0)},
      {"/stays.html", true, std::chrono::seconds(8), std::chrono::seconds(8)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.path);
    BrowserOptions options = TestOptions();
    options.visible = true;
    options.page_wait = c.page_wait;
    options.api_grace = std::chrono::milliseconds(300);
    options.is_robot_check = [&looks](std::string_view html, std::string_view) {
      ++looks;
      return html.find("Captcha Interception") != std::string_view::npos;
    };
    BrowserPageSource source(options);
    const auto started = std::chrono::steady_clock::now();
    base::Result<BrowserPage> page = source.ReadProductPage(base + c.path);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(page) << page.error().detail << " / " << source.cause();
    EXPECT_EQ(page->html.find("Captcha Interception") != std::string::npos, c.still_check)
        << page->html;
    EXPECT_GE(took, c.at_least);
    if (!c.still_check) {
      EXPECT_LT(took, c.page_wait) << "it waited the whole page wait";
    }
    EXPECT_FALSE(page->api_answer);
    source.Shutdown();
  }
  EXPECT_GT(looks.load(), 3);
}

// As above, the answer is held until the readers have ended: only the flag can end
// them.
TEST_F(OwnBrowserTest, TheStopFlagEndsReadsUnderWayAndWaiting) {
  tools::FakeMarketplace slow({.api_held = true});
  ASSERT_TRUE(slow.Start());
  std::atomic<bool> stop{false};
  BrowserOptions options = TestOptions();
  // The held answer ends only when the test releases it, stops or shuts down:
  // the page wait must not end it first on a loaded machine.
  options.page_wait = std::chrono::minutes(5);
  options.tabs = 1;
  options.stop = &stop;
  BrowserPageSource source(options);
  std::vector<std::string> causes(2);
  std::vector<std::jthread> readers;
  testing_support::OnExit release([&] { slow.ReleaseApi(); });
  for (std::string& cause : causes) {
    readers.emplace_back([&] {
      base::Result<BrowserPage> page =
          source.ReadProductPage(slow.Url(slow.product(FakeKind::kShell).page_path));
      cause = page ? "read" : page.error().detail;
    });
  }
  ASSERT_TRUE(slow.WaitForApiCalls(1));
  stop = true;
  for (std::jthread& reader : readers) reader.join();
  EXPECT_EQ(causes, (std::vector<std::string>{"interrupted", "interrupted"}));
  EXPECT_EQ(source.restarts(), 0);
  EXPECT_EQ(slow.api_calls(), 1);
}

// A passed robot check is a cookie: it must outlast the run that got it.
TEST_F(OwnBrowserTest, CookiesLastBetweenRunsInTheProfile) {
  if (base::RunningAsRoot()) GTEST_SKIP() << "run as root, the profile lasts one run on purpose";
  tools::LoopbackServer server(4);
  server.server().Get("/set", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("Set-Cookie", "x5sec=passed7; Max-Age=3600; Path=/");
    response.set_content("<html><body>set</body></html>", "text/html");
  });
  server.server().Get("/echo", [](const httplib::Request& request, httplib::Response& response) {
    response.set_content("<html><body>[" + request.get_header_value("Cookie") + "]</body></html>",
                         "text/html");
  });
  base::Result<int> port = server.Start(0);
  ASSERT_TRUE(port);
  const std::string base = "http://127.0.0.1:" + std::to_string(*port);
  BrowserOptions options = TestOptions();
  options.api_grace = std::chrono::milliseconds(100);
  {
    BrowserPageSource first(options);
    ASSERT_TRUE(first.ReadProductPage(base + "/set"));
  }
  BrowserPageSource second(options);
  base::Result<BrowserPage> page = second.ReadProductPage(base + "/echo");
  ASSERT_TRUE(page) << page.error().detail;
  EXPECT_NE(page->html.find("[x5sec=passed7]"), std::string::npos) << page->html;
}

TEST_F(OwnBrowserTest, ProfilesLeftByAKilledRunAreRemovedWhenRoot) {
  if (!base::RunningAsRoot()) GTEST_SKIP() << "only root runs the browser with a folder per run";
  base::Result<Identity> nobody = UnprivilegedIdentity();
  ASSERT_TRUE(nobody);
  auto make = [&](const std::string& name, const std::string& lock) {
    const std::string folder = "/tmp/velmar-browser-" + name;
    std::filesystem::create_directory(folder);
    std::filesystem::create_symlink(lock, folder + "/SingletonLock");
    EXPECT_EQ(chown(folder.c_str(), nobody->uid, nobody->gid), 0);
    return folder;
  };
  // A pid above the kernel's limit never exists.
  const std::string dead = make("testdead" + std::to_string(getpid()), "host-99999999");
  const std::string alive =
      make("testalive" + std::to_string(getpid()), "host-" + std::to_string(getpid()));
  // Without a lock: an hour old is left behind, a fresh one may be a run starting.
  auto unlocked = [&](const std::string& name, std::chrono::seconds age) {
    const std::string folder = "/tmp/velmar-browser-" + name;
    std::filesystem::create_directory(folder);
    EXPECT_EQ(chown(folder.c_str(), nobody->uid, nobody->gid), 0);
    std::filesystem::last_write_time(folder, std::filesystem::file_time_type::clock::now() - age);
    return folder;
  };
  const std::string old_unlocked = unlocked("testold" + std::to_string(getpid()), std::chrono::hours(1));
  const std::string new_unlocked = unlocked("testnew" + std::to_string(getpid()), std::chrono::seconds(0));
  BrowserPageSource source(TestOptions());
  ASSERT_TRUE(source.ReadProductPage(PageUrl(FakeKind::kNoApiCall)));
  EXPECT_FALSE(std::filesystem::exists(dead));
  EXPECT_TRUE(std::filesystem::exists(alive));
  EXPECT_FALSE(std::filesystem::exists(old_unlocked));
  EXPECT_TRUE(std::filesystem::exists(new_unlocked));
  for (const std::string& folder : {alive, dead, old_unlocked, new_unlocked}) RemoveFolder(folder);
}

}  // namespace
}  // namespace browser
