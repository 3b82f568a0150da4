// Products on a host that stopped answering, beside products on a host that answers:
// the run asks the first a bounded number of times, its products end with the cause,
// and the others are harvested as if it were not there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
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
#include "net/transfer_loop.h"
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

  // `stalled_lines` products on a host that takes connections and never answers, then
  // the healthy three: the healthy ones are harvested while the stalled host still
  // holds every request it was sent, and then the run is stopped.
  void ExpectHealthyEndWhileStalledHold(int stalled_lines, int connections,
                                        std::size_t jobs) {
    std::atomic<int> held{0};
    net::ScriptedServer stalled([&held](net::ScriptedServer::Connection& connection) {
      if (!connection.ReadRequest()) return;
      ++held;
      connection.WaitForClose();
      --held;
    });
    const std::size_t lines = static_cast<std::size_t>(stalled_lines);
    ListProducts(
        [&](int id) { return stalled.Url("/item/" + std::to_string(id) + ".html"); },
        stalled_lines);
    // Long enough that a healthy product waiting on a stalled one ends after it.
    run_.transfer.stall = std::chrono::seconds(3);
    run_.connections = connections;
    run_.jobs = jobs;
    std::atomic<bool> stop{false};
    run_.stop = &stop;

    // Once the healthy three have ended: whether a stalled product ended before, and
    // whether every request the stalled host got is still held.
    struct Watch : harvest::RunObserver {
      void OnItemEnd(const harvest::ItemEnded& event) override {
        ends->OnItemEnd(event);
        const std::lock_guard lock(mutex);
        if (event.line <= stalled_lines) {
          if (healthy_ended < 3) ++stalled_ended_first;
          return;
        }
        if (++healthy_ended < 3) return;
        held_at_end = held->load();
        asked_at_end = server->Requests().size();
        *stop = true;
      }
      std::size_t stalled_lines = 0;
      testing_support::ItemEnds* ends = nullptr;
      std::atomic<int>* held = nullptr;
      net::ScriptedServer* server = nullptr;
      std::atomic<bool>* stop = nullptr;
      std::mutex mutex;
      int healthy_ended = 0;
      int stalled_ended_first = 0;
      int held_at_end = -1;
      std::size_t asked_at_end = 0;
    } watch;
    watch.stalled_lines = lines;
    watch.ends = &ends_;
    watch.held = &held;
    watch.server = &stalled;
    watch.stop = &stop;
    run_.observer = &watch;
    harvest::PrepareAndDispatch(run_);

    EXPECT_EQ(watch.healthy_ended, 3);
    EXPECT_EQ(watch.stalled_ended_first, 0);
    EXPECT_LE(watch.asked_at_end, lines);
    EXPECT_EQ(watch.held_at_end, static_cast<int>(watch.asked_at_end))
        << "a stalled request ended before the healthy products";
    const std::map<std::size_t, harvest::ItemEnded> ends = ends_.ends();
    for (std::size_t line = lines + 1; line <= lines + 3; ++line) {
      SCOPED_TRACE(line);
      EXPECT_EQ(harvest::OutcomeName(ends.at(line).outcome),
                harvest::OutcomeName(harvest::ItemOutcome::kHarvested))
          << ends.at(line).error;
      EXPECT_TRUE(fs::exists(run_.save_folder.fs() / std::to_string(900 + line - lines) /
                             "[A]Main_001.jpg"));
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

// The products after a stalled host's, on a host that answers, neither wait for the
// stalled pages' turns, nor for a worker while the stalled products would take them
// all, nor for the host to go down.
TEST_F(HostBreakerRun, HealthyProductsTakeTheirTurnsBesideAStalledHostsProducts) {
  // Four workers, two turns: the stalled two hold no turn.
  ExpectHealthyEndWhileStalledHold(2, 2, 2);
}

TEST_F(HostBreakerRun, HealthyProductsGetWorkersBesideAStalledHostsProducts) {
  // Two workers: the stalled six would take both, one after the other.
  ExpectHealthyEndWhileStalledHold(6, 1, 2);
}

// A host the run has given up on gets no warm-up either: the product whose page names
// it asks it nothing. Warm-ups on one loop thread start in the order they were asked
// for, so once a later one has reached the server any earlier one would have.
TEST_F(HostBreakerRun, AHostThatIsDownGetsNoWarmUp) {
  testing_support::RouteServer pictures;
  pictures.Set("/marker", {});
  healthy_.Set("/item/801.html", {200, PageWith("http://ae01.alicdn.com/img/down.jpg")});
  run_.url_list = {healthy_.Url("/item/801.html")};
  run_.item_total = 1;
  run_.products = harvest::TakeProductLines(run_.url_list, run_.reading);
  run_.transfer.loopback_routes = {
      {.host = "ae01.alicdn.com", .loopback_port = pictures.port()},
      {.host = "marker.alicdn.com", .loopback_port = pictures.port()}};
  run_.warm_up = true;
  for (int i = 0; i < harvest::kHostFailuresInARow; ++i) {
    run_.host_breaker->Record("http://ae01.alicdn.com/img/down.jpg",
                              base::Result<void>(std::unexpected(
                                  base::Error{base::ErrorCode::kHttpStatus,
                                              "status 503",
                                              {base::Cause::kHttpStatus, 503}})));
  }
  ASSERT_TRUE(run_.host_breaker->Down("http://ae01.alicdn.com/"));
  net::TransferLoop loop(net::TransferLoop::Limits{.threads = 1});
  run_.loop = &loop;
  harvest::PrepareAndDispatch(run_);

  const std::map<std::size_t, harvest::ItemEnded> ends = ends_.ends();
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends.at(1).failed, 1);
  loop.WarmUp("http://marker.alicdn.com/marker", run_.transfer);
  ASSERT_TRUE(pictures.WaitForHeads("/marker", 1));
  for (const testing_support::RouteServer::SeenRequest& seen : pictures.Seen())
    EXPECT_EQ(seen.path, "/marker") << seen.method;
}

}  // namespace
