#include "net/transfer_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/fixtures/picture_script.h"
#include "tests/fixtures/scripted_server.h"
#include "tests/host_server.h"
#include "tests/test_certificates.h"
#include "tests/file_bytes.h"

namespace net {
namespace {

namespace fs = std::filesystem;
using base::ErrorCode;
using namespace std::chrono_literals;

using testing_support::ReadFile;
using testing_support::WriteFile;

DownloadOrder Order(std::string url, std::string path) {
  DownloadOrder order;
  order.url = std::move(url);
  order.path = std::move(path);
  return order;
}

class TransferLoopTest : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("net_transfer_loop_" + std::to_string(::getpid()) + "_" +
               testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A file made the way a caller makes its temporary file.
  std::string MadeFile(const std::string& name, const std::string& bytes = "") {
    const fs::path path = folder_ / name;
    WriteFile(path, bytes);
    return path.string();
  }

  fs::path folder_;
};

TEST_F(TransferLoopTest, StoresWholeBodies) {
  ScriptedServer server(PictureScript());
  TransferLoop loop;
  struct Row {
    const char* name;
    const char* target;
    std::string before, want;
  };
  const Row kRows[] = {
      {"into an empty file", "/pic.jpg", "", TestPicture()},
      {"over longer contents", "/small.jpg", "an old and longer picture", "small"},
      {"a redirect followed", "/moved.jpg", "", TestPicture()},
      {"an empty 2xx body", "/empty", "old", ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const std::string path = MadeFile("a.jpg.part", row.before);
    const base::Result<void> done =
        loop.Download(Order(server.Url(row.target), path)).get();
    ASSERT_TRUE(done.has_value()) << done.error().detail;
    EXPECT_EQ(ReadFile(path), row.want);
  }
}

TEST_F(TransferLoopTest, FailuresCarryTheirCause) {
  ScriptedServer server(PictureScript());
  TransferLoop loop;
  struct Row {
    const char* name;
    std::string url;
    std::string path;
    ErrorCode code;
  };
  const std::string path = (folder_ / "a.jpg.part").string();
  const Row kRows[] = {
      {"404", server.Url("/missing.jpg"), path, ErrorCode::kHttpStatus},
      {"500", server.Url("/error.jpg"), path, ErrorCode::kHttpStatus},
      {"a body cut short", server.Url("/cut.jpg"), path, ErrorCode::kNetwork},
      {"over 256 MiB announced", server.Url("/huge.jpg"), path, ErrorCode::kTooLarge},
      {"a redirect to file:", server.Url("/to-file"), path, ErrorCode::kUnsupported},
      {"a Location holding a control byte", server.Url("/injected"), path,
       ErrorCode::kInvalidArgument},
      {"file:", "file:///etc/passwd", path, ErrorCode::kUnsupported},
      {"ftp:", "ftp://127.0.0.1/pic.jpg", path, ErrorCode::kUnsupported},
      {"no scheme", "127.0.0.1/pic.jpg", path, ErrorCode::kUnsupported},
      {"a file in a missing folder", server.Url("/pic.jpg"),
       (folder_ / "no" / "a.jpg.part").string(), ErrorCode::kIo},
      {"no port listening", "http://127.0.0.1:1/pic.jpg", path, ErrorCode::kNetwork},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    MadeFile("a.jpg.part");
    const base::Result<void> done = loop.Download(Order(row.url, row.path)).get();
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().code, row.code) << done.error().detail;
  }
  // No error page reached a file.
  EXPECT_EQ(ReadFile(path), "");
}

TEST_F(TransferLoopTest, StalledBodyFails) {
  ScriptedServer server(PictureScript());
  TransferLoop loop;
  DownloadOrder order = Order(server.Url("/stalls.jpg"), MadeFile("a.jpg.part"));
  order.options.stall = 1s;
  const base::Result<void> done = loop.Download(std::move(order)).get();
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().code, ErrorCode::kNetwork) << done.error().detail;
}

// Every answer waits, so that the loop has as many requests open as it allows.
class SlowServer {
 public:
  SlowServer()
      : server_([this](ScriptedServer::Connection& connection) {
          while (connection.ReadRequest()) {
            const int now = ++in_flight_;
            int seen = most_;
            while (now > seen && !most_.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::sleep_for(40ms);
            --in_flight_;
            connection.Send(Response("200 OK", "picture"));
          }
        }) {}
  ScriptedServer& server() { return server_; }
  int most() const { return most_; }

 private:
  std::atomic<int> in_flight_{0};
  std::atomic<int> most_{0};
  ScriptedServer server_;  // last: its threads use the counters
};

TEST_F(TransferLoopTest, ConnectionsPerHostAreBoundedAndReused) {
  struct Row {
    const char* name;
    long per_host;
  };
  const Row kRows[] = {{"the default of six", 6}, {"one", 1}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    SlowServer slow;
    TransferLoop loop(TransferLoop::Limits{.per_host = row.per_host});
    std::vector<std::future<base::Result<void>>> outcomes;
    for (int i = 0; i < 24; ++i) {
      const std::string name = std::to_string(i) + ".part";
      outcomes.push_back(
          loop.Download(Order(slow.server().Url("/p" + name), MadeFile(name))));
    }
    for (std::future<base::Result<void>>& outcome : outcomes) {
      const base::Result<void> done = outcome.get();
      EXPECT_TRUE(done.has_value()) << done.error().detail;
    }
    EXPECT_EQ(slow.most(), row.per_host);
    EXPECT_EQ(slow.server().Connections(), row.per_host);
    EXPECT_EQ(slow.server().Requests().size(), 24u);
  }
}

// A body that trickles in, a byte every 100 ms: the minimum speed ends it unless the
// rule is off (the legacy mode), when it runs to its end.
TEST_F(TransferLoopTest, LiveTrickleFailsUnlessTheRuleIsOff) {
  ScriptedServer server([](ScriptedServer::Connection& connection) {
    while (connection.ReadRequest()) {
      connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n");
      for (char c : std::string("twenty bytes, slowly")) {
        connection.Send(std::string(1, c));
        std::this_thread::sleep_for(100ms);
      }
    }
  });
  TransferLoop loop;
  DownloadOrder order = Order(server.Url("/slow.jpg"), MadeFile("a.part"));
  order.options.minimum_speed.window = 1s;
  const base::Result<void> slow = loop.Download(order).get();
  ASSERT_FALSE(slow.has_value());
  EXPECT_EQ(slow.error().code, ErrorCode::kNetwork);
  EXPECT_TRUE(
      slow.error().detail.starts_with("slower than 1024 bytes/s averaged over 1 s"))
      << slow.error().detail;

  order.options.minimum_speed.on = false;
  ASSERT_TRUE(loop.Download(order).get());
  EXPECT_EQ(ReadFile(folder_ / "a.part"), "twenty bytes, slowly");
}

TEST_F(TransferLoopTest, BlanksInTheAddressGoAsPercent20) {
  ScriptedServer server(PictureScript());
  TransferLoop loop;
  const std::string address = "  " + server.Url("/pic one.jpg") + " ";
  ASSERT_TRUE(loop.Download(Order(address, MadeFile("a.part"))).get());
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(RequestTarget(server.Requests()[0]), "/pic%20one.jpg");
  EXPECT_EQ(ReadFile(folder_ / "a.part"), TestPicture());
}

// A server that takes each request and never answers it.
ScriptedServer::Script Silent() {
  return [](ScriptedServer::Connection& connection) {
    if (connection.ReadRequest()) connection.WaitForClose();
  };
}

void WaitForRequests(const ScriptedServer& server, std::size_t count) {
  for (int i = 0; i < 500 && server.Requests().size() < count; ++i)
    std::this_thread::sleep_for(10ms);
  ASSERT_EQ(server.Requests().size(), count);
}

TEST_F(TransferLoopTest, CancelAbandonsOneTransferInFlight) {
  ScriptedServer silent(Silent());
  ScriptedServer pictures(PictureScript());
  TransferLoop loop;
  std::promise<base::Result<void>> abandoned;
  const TransferLoop::Id id =
      loop.Download(Order(silent.Url("/pic.jpg"), MadeFile("a.part")),
                    [&abandoned](base::Result<void> done) { abandoned.set_value(done); });
  std::future<base::Result<void>> other =
      loop.Download(Order(pictures.Url("/pic.jpg"), MadeFile("b.part")));
  WaitForRequests(silent, 1);
  loop.Cancel(id);
  std::future<base::Result<void>> outcome = abandoned.get_future();
  ASSERT_EQ(outcome.wait_for(3s), std::future_status::ready);
  const base::Result<void> done = outcome.get();
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().code, ErrorCode::kNetwork);
  EXPECT_TRUE(other.get().has_value());
  EXPECT_EQ(ReadFile(folder_ / "b.part"), TestPicture());
  // Cancelling what has ended changes nothing.
  loop.Cancel(id);
  loop.Cancel(12345);
  EXPECT_TRUE(loop.Download(Order(pictures.Url("/pic.jpg"), MadeFile("c.part"))).get());
}

TEST_F(TransferLoopTest, ACancelFlagInterruptsItsTransfers) {
  ScriptedServer silent(Silent());
  TransferLoop loop;
  std::atomic<bool> cancel{false};
  DownloadOrder order = Order(silent.Url("/pic.jpg"), MadeFile("a.part"));
  order.options.cancel = &cancel;
  std::future<base::Result<void>> outcome = loop.Download(std::move(order));
  WaitForRequests(silent, 1);
  cancel = true;
  ASSERT_EQ(outcome.wait_for(3s), std::future_status::ready);
  const base::Result<void> done = outcome.get();
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().code, ErrorCode::kNetwork);
  EXPECT_EQ(done.error().detail, "interrupted");
}

TEST_F(TransferLoopTest, RoutesCookiesAndAgentHoldAsForEveryTransfer) {
  testing_support::HostServer routed([](const testing_support::SeenRequest& request) {
    if (request.target == "/away")
      return testing_support::Reply{
          .status = 302, .headers = {{"Location", "http://elsewhere.example/a.jpg"}}};
    return testing_support::Reply{.body = "routed " + request.host};
  });
  const fs::path cookies = folder_ / "cookies.txt";
  WriteFile(cookies,
            "# Netscape HTTP Cookie File\n.alicdn.com\tTRUE\t/\tFALSE\t0\tcdn\tc\n");
  TransferLoop loop;
  DownloadOrder order = Order("http://ae01.alicdn.com/kf/a.jpg", MadeFile("a.part"));
  order.options.loopback_routes = routed.Routes({"ae01.alicdn.com"}, 80);
  order.options.cookie_file = cookies.string();
  order.options.browser_agent = true;
  const DownloadOrder base = order;
  ASSERT_TRUE(loop.Download(std::move(order)).get());
  EXPECT_EQ(ReadFile(folder_ / "a.part"), "routed ae01.alicdn.com");
  ASSERT_EQ(routed.Requests().size(), 1u);
  EXPECT_EQ(routed.Requests()[0].Header("cookie"), "cdn=c");
  EXPECT_EQ(routed.Requests()[0].Header("user-agent"), kBrowserUserAgent);

  struct Row {
    const char* name;
    std::string url;
  };
  const Row kRows[] = {
      {"a host the routes do not name", "http://ae02.alicdn.com/kf/a.jpg"},
      {"a routed name on another port", "http://ae01.alicdn.com:8080/kf/a.jpg"},
      {"behind a redirect", "http://ae01.alicdn.com/away"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    DownloadOrder refused = base;
    refused.url = row.url;
    const base::Result<void> done = loop.Download(std::move(refused)).get();
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().code, ErrorCode::kUnsupported) << done.error().detail;
  }
}

// Over TLS a download waits to learn whether the first connection multiplexes; a server
// that speaks HTTP/1.1 only then gets connections of its own for the rest.
TEST_F(TransferLoopTest, HttpsDownloadsToAServerWithoutHttp2) {
  const testing_support::ScopedCertificates certificates({"ae01.alicdn.com"});
  testing_support::HostServer https(
      [](const testing_support::SeenRequest& request) {
        std::this_thread::sleep_for(20ms);
        return testing_support::Reply{.body = "picture " + request.target};
      },
      certificates.server());
  TransferLoop loop;
  std::vector<std::future<base::Result<void>>> outcomes;
  for (int i = 0; i < 8; ++i) {
    DownloadOrder order = Order("https://ae01.alicdn.com/" + std::to_string(i),
                                MadeFile(std::to_string(i) + ".part"));
    order.options.loopback_routes = https.Routes({"ae01.alicdn.com"}, 443);
    order.options.ca_file = certificates.files().ca_file;
    outcomes.push_back(loop.Download(std::move(order)));
  }
  for (int i = 0; i < 8; ++i) {
    const base::Result<void> done = outcomes[i].get();
    ASSERT_TRUE(done.has_value()) << done.error().detail;
    EXPECT_EQ(ReadFile(folder_ / (std::to_string(i) + ".part")),
              "picture /" + std::to_string(i));
  }
}

TEST_F(TransferLoopTest, EndAbandonsEverythingBeforeItReturns) {
  ScriptedServer silent(Silent());
  std::atomic<int> delivered{0};
  std::atomic<int> abandoned{0};
  {
    TransferLoop loop;
    for (int i = 0; i < 3; ++i) {
      loop.Download(Order(silent.Url("/pic.jpg"), MadeFile(std::to_string(i) + ".part")),
                    [&](base::Result<void> done) {
                      ++delivered;
                      if (!done && done.error().code == ErrorCode::kNetwork) ++abandoned;
                    });
    }
    WaitForRequests(silent, 3);
  }
  EXPECT_EQ(delivered, 3);
  EXPECT_EQ(abandoned, 3);
  // The files are closed: the caller can remove them at once.
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(fs::remove(folder_ / (std::to_string(i) + ".part")));
}

TEST_F(TransferLoopTest, ManyCallersAtOnce) {
  ScriptedServer server(PictureScript());
  TransferLoop loop;
  constexpr int kThreads = 8;
  constexpr int kFiles = 6;
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      std::vector<std::future<base::Result<void>>> outcomes;
      for (int f = 0; f < kFiles; ++f) {
        const std::string name = std::to_string(t) + "_" + std::to_string(f) + ".part";
        const std::string path = (folder_ / name).string();
        WriteFile(path, "");
        outcomes.push_back(
            loop.Download(Order(server.Url(f % 2 ? "/moved.jpg" : "/pic.jpg"), path)));
      }
      for (std::future<base::Result<void>>& outcome : outcomes)
        if (!outcome.get()) ++failed;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failed, 0);
  for (const fs::directory_entry& entry : fs::directory_iterator(folder_))
    EXPECT_EQ(ReadFile(entry.path()), TestPicture()) << entry.path();
}

TEST_F(TransferLoopTest, ADoneMayQueueTheNextAndMayThrow) {
  ScriptedServer server(PictureScript());
  TransferLoop loop;
  std::promise<base::Result<void>> second;
  loop.Download(Order(server.Url("/missing.jpg"), MadeFile("a.part")),
                [&](base::Result<void>) {
                  loop.Download(Order(server.Url("/pic.jpg"), MadeFile("b.part")),
                                [&](base::Result<void> done) { second.set_value(done); });
                  throw std::runtime_error("a caller's fault");
                });
  EXPECT_TRUE(second.get_future().get().has_value());
  EXPECT_EQ(ReadFile(folder_ / "b.part"), TestPicture());
  EXPECT_TRUE(loop.Download(Order(server.Url("/pic.jpg"), MadeFile("c.part"))).get());
}

}  // namespace
}  // namespace net
