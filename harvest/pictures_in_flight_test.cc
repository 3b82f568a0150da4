#include "harvest/pictures_in_flight.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/file_bytes.h"
#include "tests/fixtures/overlap_gate.h"
#include "tests/fixtures/scripted_server.h"
#include "tests/fixtures/temp_folder.h"

namespace harvest {
namespace {

namespace fs = std::filesystem;
using base::ErrorCode;
using namespace std::chrono_literals;

using testing_support::ReadFile;

// "/<n>" answers "picture <n>" after the delay the test set for it, and once `open_at`
// requests wait at its gate (testing_support::OverlapGate); "/missing" 404s; the server
// counts how many requests it holds at once and the order they came in.
class PictureServer {
 public:
  explicit PictureServer(std::map<std::string, std::chrono::milliseconds> delays = {},
                         int open_at = 1)
      : delays_(std::move(delays)),
        gate_(open_at),
        server_([this](net::ScriptedServer::Connection& connection) {
          while (const std::optional<std::string> request = connection.ReadRequest()) {
            const std::string target = net::RequestTarget(*request);
            const int now = ++in_flight_;
            for (int seen = most_;
                 now > seen && !most_.compare_exchange_weak(seen, now);) {
            }
            if (target == "/silent") {
              connection.WaitForClose();
              --in_flight_;
              return;
            }
            gate_.Pass();
            if (const auto delay = delays_.find(target); delay != delays_.end())
              std::this_thread::sleep_for(delay->second);
            --in_flight_;
            connection.Send(target == "/missing"
                                ? net::Response("404 Not Found", "no such picture")
                                : net::Response("200 OK", "picture " + target.substr(1)));
          }
        }) {}

  std::string Url(const std::string& target) const { return server_.Url(target); }
  std::vector<std::string> Targets() const {
    std::vector<std::string> targets;
    for (const std::string& request : server_.Requests())
      targets.push_back(net::RequestTarget(request));
    return targets;
  }
  int most() const { return most_; }

 private:
  std::map<std::string, std::chrono::milliseconds> delays_;
  std::atomic<int> in_flight_{0};
  std::atomic<int> most_{0};
  testing_support::OverlapGate gate_;
  net::ScriptedServer server_;  // last: its threads use the members above
};

// Downloads into "<name>.part" and finishes by appending " stamped" and renaming it to
// "<name>", the way the real picture is stamped and put under its final name.
class FilePicture : public StagedPicture {
 public:
  explicit FilePicture(fs::path target)
      : target_(std::move(target)), part_(target_.string() + ".part") {
    std::ofstream(part_, std::ios::binary);
  }
  ~FilePicture() override {
    if (!finished_) fs::remove(part_);
  }
  const std::string& download_path() const override { return part_; }
  base::Result<void> Finish() override {
    std::ofstream(part_, std::ios::binary | std::ios::app) << " stamped";
    fs::rename(part_, target_);
    finished_ = true;
    return {};
  }

 private:
  fs::path target_;
  std::string part_;
  bool finished_ = false;
};

// A product's flight: every address added at once, then finished.
bool Fly(const PictureFlight& flight, const std::vector<std::string>& addresses,
         StagePicture stage, ReportPicture report) {
  PicturesInFlight pictures(flight, std::move(stage), std::move(report));
  pictures.Add(addresses);
  return pictures.Finish();
}

class StorePicturesTest : public testing::Test {
 protected:
  struct Reported {
    std::size_t index;
    bool stored;
    std::string files_then;  // the folder's names when the report came
  };

  // Stores `targets` of `server` as files "1", "2", ... and returns the reports.
  std::vector<Reported> Store(const PictureServer& server,
                              const std::vector<std::string>& targets, int connections,
                              bool* all_reported = nullptr,
                              const std::atomic<bool>* stop = nullptr,
                              std::atomic<int>* reported = nullptr) {
    std::vector<std::string> addresses;
    for (const std::string& target : targets) addresses.push_back(server.Url(target));
    PictureFlight flight{.loop = &loop_,
                         .stamps = &stamps_,
                         .connections = connections,
                         .transfer = {},
                         .stop = stop,
                         .halt = nullptr,
                         .retry = {},
                         .on_retry = {},
                         .copy = {}};
    std::vector<Reported> reports;
    const bool done = Fly(
        flight, addresses,
        [this](std::size_t index) -> base::Result<std::unique_ptr<StagedPicture>> {
          return std::make_unique<FilePicture>(folder_ / std::to_string(index + 1));
        },
        [&](std::size_t index, const base::Result<void>& stored) {
          reports.push_back({index, stored.has_value(), Names()});
          if (reported) ++*reported;
        });
    if (all_reported) *all_reported = done;
    return reports;
  }

  std::string Names() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& name : names) joined += (joined.empty() ? "" : " ") + name;
    return joined;
  }

  testing_support::TempFolder temp_folder_{"harvest_pictures_in_flight_"};
  fs::path folder_ = temp_folder_.path();
  net::TransferLoop loop_;
  StampQueue stamps_{2, 2};
};

TEST_F(StorePicturesTest, AnswersInReverseOrderAreReportedInPageOrder) {
  // The first request is answered last.
  PictureServer server({{"/1", 300ms}, {"/2", 200ms}, {"/3", 100ms}, {"/4", 50ms}});
  const std::vector<Reported> reports = Store(server, {"/1", "/2", "/3", "/4"}, 4);
  ASSERT_EQ(reports.size(), 4u);
  for (std::size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(reports[i].index, i);
    EXPECT_TRUE(reports[i].stored);
  }
  // Each report comes once its own picture is stored: the later ones were stored long
  // before, and nothing is left half-done when the last one is reported.
  EXPECT_EQ(reports[0].files_then, "1 2 3 4");
  EXPECT_EQ(server.most(), 4);
  EXPECT_EQ(ReadFile(folder_ / "3"), "picture 3 stamped");
}

TEST_F(StorePicturesTest, AFailedPictureLeavesItsGap) {
  PictureServer server({{"/1", 100ms}});
  const std::vector<Reported> reports = Store(server, {"/1", "/missing", "/3"}, 4);
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_TRUE(reports[0].stored);
  EXPECT_FALSE(reports[1].stored);
  EXPECT_EQ(reports[1].index, 1u);
  EXPECT_TRUE(reports[2].stored);
  EXPECT_EQ(Names(), "1 3");
}

TEST_F(StorePicturesTest, OneConnectionRequestsInPageOrderOneAtATime) {
  PictureServer server({{"/1", 50ms}, {"/2", 10ms}});
  const std::vector<Reported> reports =
      Store(server, {"/1", "/2", "/missing", "/4", "/1"}, 1);
  EXPECT_EQ(server.Targets(),
            (std::vector<std::string>{"/1", "/2", "/missing", "/4", "/1"}));
  EXPECT_EQ(server.most(), 1);
  ASSERT_EQ(reports.size(), 5u);
  EXPECT_FALSE(reports[2].stored);
  EXPECT_EQ(Names(), "1 2 4 5");
}

TEST_F(StorePicturesTest, NeverMoreThanTheConnectionsInFlight) {
  PictureServer server({}, 3);
  const std::vector<Reported> reports =
      Store(server, {"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8"}, 3);
  EXPECT_EQ(reports.size(), 8u);
  EXPECT_EQ(server.most(), 3);
}

TEST_F(StorePicturesTest, StopAbandonsTransfersInFlightAndLeavesNoFile) {
  PictureServer server;
  std::atomic<bool> stop{false};
  std::atomic<int> reported{0};
  // The stop comes once the first picture is reported and the silent ones hold every
  // connection: on a loaded machine the first one's stamping may end after the fourth
  // request went out.
  std::thread stopper([&] {
    for (int i = 0; i < 12000 && (server.Targets().size() < 4 || reported < 1); ++i)
      std::this_thread::sleep_for(10ms);
    stop = true;
  });
  bool all_reported = true;
  const std::vector<Reported> reports =
      Store(server, {"/1", "/silent", "/silent", "/silent", "/5"}, 3, &all_reported,
            &stop, &reported);
  stopper.join();
  EXPECT_FALSE(all_reported);
  // The first picture came at once; the silent ones held everything after them, and
  // the last one never started.
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(Names(), "1");
  EXPECT_EQ(server.Targets().size(), 4u);
}

// Also without a stamp queue: the product's own thread then finishes each picture.
TEST_F(StorePicturesTest, APictureThatCannotBeStagedFailsWithoutARequest) {
  PictureServer server;
  std::vector<std::string> addresses = {server.Url("/1"), server.Url("/2")};
  std::vector<bool> stored;
  EXPECT_TRUE(Fly(
      PictureFlight{.loop = &loop_,
                    .stamps = nullptr,
                    .connections = 4,
                    .transfer = {},
                    .stop = nullptr,
                    .halt = nullptr,
                    .retry = {},
                    .on_retry = {},
                    .copy = {}},
      addresses,
      [this](std::size_t index) -> base::Result<std::unique_ptr<StagedPicture>> {
        if (index == 0) return base::Fail(ErrorCode::kIo, "no room");
        return std::make_unique<FilePicture>(folder_ / std::to_string(index + 1));
      },
      [&](std::size_t, const base::Result<void>& done) {
        stored.push_back(done.has_value());
      }));
  EXPECT_EQ(stored, (std::vector<bool>{false, true}));
  EXPECT_EQ(server.Targets(), std::vector<std::string>{"/2"});
  EXPECT_EQ(ReadFile(folder_ / "2"), "picture 2 stamped");
}

// A staging that halts the product (the save folder out of room) ends it there: that
// picture and the later ones are neither requested nor reported.
TEST_F(StorePicturesTest, AHaltWhileStagingEndsTheProductThere) {
  PictureServer server;
  std::vector<std::string> addresses;
  for (const char* target : {"/1", "/2", "/3", "/4"})
    addresses.push_back(server.Url(target));
  std::atomic<bool> halt{false};
  std::vector<std::size_t> reported;
  EXPECT_FALSE(Fly(
      PictureFlight{.loop = &loop_,
                    .stamps = &stamps_,
                    .connections = 1,
                    .transfer = {},
                    .stop = nullptr,
                    .halt = &halt,
                    .retry = {},
                    .on_retry = {},
                    .copy = {}},
      addresses,
      [&](std::size_t index) -> base::Result<std::unique_ptr<StagedPicture>> {
        if (index == 2) {
          halt = true;
          return base::Fail(ErrorCode::kIo, "no room");
        }
        return std::make_unique<FilePicture>(folder_ / std::to_string(index + 1));
      },
      [&](std::size_t index, const base::Result<void>&) { reported.push_back(index); }));
  EXPECT_EQ(reported, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(server.Targets(), (std::vector<std::string>{"/1", "/2"}));
  EXPECT_EQ(Names(), "1 2");
}

// A picture named again is no request: its copy is made once its source is reported,
// in its own turn; the copy of a failed picture fails as it did, without a copy.
TEST_F(StorePicturesTest, CopiesAreMadeOfReportedPicturesInPageOrder) {
  PictureServer server({{"/1", 100ms}});
  struct Row {
    const char* name;
    bool halt_in_copy;  // the second copy runs out of room
    std::vector<std::size_t> want_reported;
    std::vector<bool> want_stored;
    std::string want_names;
  };
  const Row kRows[] = {
      {"every copy made",
       false,
       {0, 1, 2, 3, 4, 5},
       {true, true, false, false, true, true},
       "1 2 5 6"},
      {"a copy that halts ends the product there",
       true,
       {0, 1, 2, 3, 4},
       {true, true, false, false, true},
       "1 2 5"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    std::atomic<bool> halt{false};
    std::vector<std::size_t> reported;
    std::vector<bool> stored;
    std::vector<std::string> copies;  // "index<-source", the source reported by then
    PictureFlight flight{
        .loop = &loop_,
        .stamps = &stamps_,
        .connections = 4,
        .transfer = {},
        .stop = nullptr,
        .halt = &halt,
        .retry = {},
        .on_retry = {},
        .copy = [&](std::size_t index, std::size_t source) -> base::Result<void> {
          copies.push_back(std::to_string(index) + "<-" + std::to_string(source) +
                           (reported.size() > source ? "" : " early"));
          if (row.halt_in_copy && index == 5) {
            halt = true;
            return base::Fail(ErrorCode::kIo, "no room");
          }
          fs::copy_file(folder_ / std::to_string(source + 1),
                        folder_ / std::to_string(index + 1));
          return {};
        }};
    PicturesInFlight pictures(
        flight,
        [this](std::size_t index) -> base::Result<std::unique_ptr<StagedPicture>> {
          return std::make_unique<FilePicture>(folder_ / std::to_string(index + 1));
        },
        [&](std::size_t index, const base::Result<void>& done) {
          reported.push_back(index);
          stored.push_back(done.has_value());
        });
    pictures.Add({server.Url("/1")});
    pictures.AddCopy(0);
    pictures.Add({server.Url("/missing")});
    pictures.AddCopy(2);
    pictures.Add({server.Url("/5")});
    pictures.AddCopy(0);
    EXPECT_EQ(pictures.Finish(), !row.halt_in_copy);
    EXPECT_EQ(reported, row.want_reported);
    EXPECT_EQ(stored, row.want_stored);
    EXPECT_EQ(copies, (std::vector<std::string>{"1<-0", "5<-0"}));
    EXPECT_EQ(Names(), row.want_names);
    EXPECT_EQ(ReadFile(folder_ / "2"), "picture 1 stamped");
  }
  std::vector<std::string> targets = server.Targets();
  std::sort(targets.begin(), targets.end());
  EXPECT_EQ(targets,
            (std::vector<std::string>{"/1", "/1", "/5", "/5", "/missing", "/missing"}));
}

// A picture finished after the earlier ones (the product's video) is finished once they
// are reported, although its download ends first; a halt before it, or a stop, drops it
// unfinished. The server answers "/1" only after "/2".
TEST_F(StorePicturesTest, APictureFinishedAfterTheEarlierOnesWaitsForThem) {
  struct Row {
    const char* name;
    bool stamp_queue;
    bool halt_in_copy, stop_after_second;
    std::vector<std::size_t> want_reported;
    const char* want_names;  // null: the first picture may be stored or not
  };
  const Row kRows[] = {
      {"on the stamp queue", true, false, false, {0, 1, 2}, "1 2 3"},
      {"on the product's thread", false, false, false, {0, 1, 2}, "1 2 3"},
      {"a halt before it drops it", true, true, false, {0}, "1"},
      {"a stop drops it", true, false, true, {}, nullptr},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    std::atomic<bool> stop{false};
    std::promise<void> second_sent;
    std::shared_future<void> second_answered = second_sent.get_future().share();
    net::ScriptedServer server([&](net::ScriptedServer::Connection& connection) {
      while (const std::optional<std::string> request = connection.ReadRequest()) {
        const std::string target = net::RequestTarget(*request);
        if (target == "/1") second_answered.wait();
        connection.Send(net::Response("200 OK", "picture " + target.substr(1)));
        if (target != "/2") continue;
        if (row.stop_after_second) stop = true;
        second_sent.set_value();
      }
    });
    std::atomic<bool> halt{false};
    std::atomic<int> reports{0};
    std::atomic<int> third_finished_after{-1};  // the reports made by then
    // Its Finish notes how many pictures were reported before it.
    class Third : public FilePicture {
     public:
      Third(fs::path target, const std::atomic<int>& reports, std::atomic<int>& seen)
          : FilePicture(std::move(target)), reports_(reports), seen_(seen) {}
      base::Result<void> Finish() override {
        seen_ = reports_.load();
        return FilePicture::Finish();
      }

     private:
      const std::atomic<int>& reports_;
      std::atomic<int>& seen_;
    };
    std::vector<std::size_t> reported;
    bool all_reported = false;
    {
      PicturesInFlight pictures(
          PictureFlight{
              .loop = &loop_,
              .stamps = row.stamp_queue ? &stamps_ : nullptr,
              .connections = 2,
              .transfer = {},
              .stop = &stop,
              .halt = &halt,
              .retry = {},
              .on_retry = {},
              .copy = [&](std::size_t index, std::size_t source) -> base::Result<void> {
                if (row.halt_in_copy) {
                  halt = true;
                  return base::Fail(ErrorCode::kIo, "no room");
                }
                fs::copy_file(folder_ / std::to_string(source + 1),
                              folder_ / std::to_string(index + 1));
                return {};
              }},
          [&](std::size_t index) -> base::Result<std::unique_ptr<StagedPicture>> {
            const fs::path target = folder_ / std::to_string(index + 1);
            if (index == 2)
              return std::make_unique<Third>(target, reports, third_finished_after);
            return std::make_unique<FilePicture>(target);
          },
          [&](std::size_t index, const base::Result<void>&) {
            reported.push_back(index);
            ++reports;
          });
      pictures.Add({server.Url("/1")});
      pictures.AddCopy(0);
      pictures.Add({server.Url("/2")}, std::nullopt, FinishTurn::kAfterEarlier);
      all_reported = pictures.Finish();
    }
    EXPECT_EQ(all_reported, row.want_reported.size() == 3);
    EXPECT_EQ(reported, row.want_reported);
    EXPECT_EQ(third_finished_after, row.want_reported.size() == 3 ? 2 : -1);
    if (row.want_names) {
      EXPECT_EQ(Names(), row.want_names);
    }
    EXPECT_EQ(fs::exists(folder_ / "3"), row.want_reported.size() == 3);
    EXPECT_EQ(Names().find(".part"), std::string::npos) << Names();
  }
}

}  // namespace
}  // namespace harvest
