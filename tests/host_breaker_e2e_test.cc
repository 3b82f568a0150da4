// Products on a host that stopped answering, beside products on a host that answers:
// the run asks the first a bounded number of times, its products end with the cause,
// and the others are harvested as if it were not there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/system_path.h"
#include "harvest/failure_cause.h"
#include "harvest/harvest_item.h"
#include "harvest/job_list.h"
#include "harvest/prepare_items.h"
#include "harvest/run.h"
#include "harvest/texts.h"
#include "imaging/jpeg_codec.h"
#include "imaging/synthetic_photo.h"
#include "tests/fixtures/scripted_server.h"
#include "tests/item_ends.h"
#include "tests/route_server.h"

namespace fs = std::filesystem;

namespace {

// A current-reading product page naming one picture.
std::string PageWith(const std::string& picture) {
  return "<script>\r\n window.runParams = {\r\n data: "
         "{\"imageModule\":{\"imagePathList\":"
         "[\"" +
         picture + "\"]}},\r\n csrfToken: 'x{'\r\n };\r\n</script>";
}

class HostBreakerRun : public testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("host_breaker_e2e_" + std::to_string(getpid()) + "_" +
             testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    healthy_.Set(
        "/img/a.jpg",
        {200, imaging::EncodeJpeg(imaging::SyntheticPhoto(32, 32, 4), 90).value(),
         "image/jpeg"});
    for (int id = 901; id <= 903; ++id) {
      healthy_.Set("/item/" + std::to_string(id) + ".html",
                   {200, PageWith(healthy_.Url("/img/a.jpg"))});
    }
    run_.target = harvest::HarvestTarget::kMain;
    run_.reading = harvest::Reading::kCurrent;
    run_.save_folder = base::SystemPath::FromFs(root_ / "images") + "/";
    run_.caption = "c";
    run_.connections = 1;
    run_.retry = harvest::RetriesOf(3);
    run_.retry.sleep = [](std::chrono::milliseconds, const std::atomic<bool>*) {
      return true;
    };
    run_.observer = &ends_;
  }
  void TearDown() override { fs::remove_all(root_); }

  // `lines` products on the host that does not answer, then the healthy host's three.
  void ListProducts(const std::function<std::string(int id)>& unanswered, int lines) {
    for (int id = 101; id < 101 + lines; ++id) run_.url_list.push_back(unanswered(id));
    for (int id = 901; id <= 903; ++id)
      run_.url_list.push_back(healthy_.Url("/item/" + std::to_string(id) + ".html"));
    run_.item_total = run_.url_list.size();
    run_.products = harvest::TakeProductLines(run_.url_list, run_.reading);
  }

  // Every product past the first `asked` on the host that does not answer ended
  // failed with the host's cause, and the healthy three were harvested.
  void ExpectOutcomes(std::size_t lines, std::size_t asked, const std::string& host) {
    const std::map<std::size_t, harvest::ItemEnded> ends = ends_.ends();
    ASSERT_EQ(ends.size(), lines + 3);
    for (std::size_t line = 1; line <= lines; ++line) {
      SCOPED_TRACE(line);
      const harvest::ItemEnded& end = ends.at(line);
      EXPECT_EQ(harvest::OutcomeName(end.outcome),
                harvest::OutcomeName(harvest::ItemOutcome::kFailed));
      if (line > asked) {
        EXPECT_EQ(end.error, "the host does not answer: " + host);
        EXPECT_EQ(harvest::CauseId(end.cause_code), "host-not-answering");
        EXPECT_EQ(harvest::FailureCause(end.cause_code, end.error),
                  harvest::UserTexts().causes.host_not_answering);
      }
    }
    for (std::size_t line = lines + 1; line <= lines + 3; ++line) {
      SCOPED_TRACE(line);
      EXPECT_EQ(harvest::OutcomeName(ends.at(line).outcome),
                harvest::OutcomeName(harvest::ItemOutcome::kHarvested))
          << ends.at(line).error;
    }
  }

  fs::path root_;
  testing_support::RouteServer healthy_;
  harvest::RunState run_;
  testing_support::ItemEnds ends_;
};

// Every page answered 503 once cost all its retries, product after product.
TEST_F(HostBreakerRun, AHostAnswering5xxToEverythingIsAskedEightTimes) {
  testing_support::RouteServer busy;
  constexpr int kLines = 12;
  for (int id = 101; id < 101 + kLines; ++id)
    busy.Set("/item/" + std::to_string(id) + ".html", {503, "busy"});
  ListProducts([&](int id) { return busy.Url("/item/" + std::to_string(id) + ".html"); },
               kLines);
  run_.items =
      harvest::PrepareItems(run_.url_list, run_.save_folder, run_.target, run_.reading);
  for (std::size_t i = 0; i < run_.url_list.size(); ++i) harvest::HarvestItem(run_, i);
  EXPECT_EQ(busy.Requests().size(), 8u) << "two products' four attempts, then none";
  ExpectOutcomes(kLines, 2, "127.0.0.1:" + std::to_string(busy.port()));
}

// A host that takes connections and never answers held every product slot of a run
// for hours; the products behind them waited for all of them. The whole run, several
// products at a time: the healthy ones end once the stalled host is down.
TEST_F(HostBreakerRun, AStalledHostHoldsNoProductOnAHealthyHost) {
  net::ScriptedServer stalled([](net::ScriptedServer::Connection& connection) {
    if (connection.ReadRequest()) connection.WaitForClose();
  });
  constexpr int kLines = 16;
  ListProducts(
      [&](int id) { return stalled.Url("/item/" + std::to_string(id) + ".html"); },
      kLines);
  run_.transfer.stall = std::chrono::seconds(1);
  run_.jobs = 4;
  std::atomic<bool> stop{false};
  run_.stop = &stop;
  harvest::PrepareAndDispatch(run_);
  // Four products at a time: two rounds of stalls put the host down, and at most the
  // four then in flight were asked once more.
  EXPECT_LE(stalled.Requests().size(), 12u);
  const std::map<std::size_t, harvest::ItemEnded> ends = ends_.ends();
  ASSERT_EQ(ends.size(), kLines + 3u);
  ExpectOutcomes(kLines, 12, "127.0.0.1:" + std::to_string(stalled.port()));
  std::size_t told_down = 0;
  for (std::size_t line = 1; line <= kLines; ++line)
    told_down += ends.at(line).error.starts_with("the host does not answer");
  EXPECT_GE(told_down, 4u) << "the products after the host went down were not asked";
}

}  // namespace
