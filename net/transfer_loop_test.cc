#include "net/transfer_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "net/current_page_fetch.h"
#include "tests/file_bytes.h"
#include "tests/fixtures/on_exit.h"
#include "tests/fixtures/overlap_gate.h"
#include "tests/fixtures/picture_script.h"
#include "tests/fixtures/scripted_server.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/host_server.h"
#include "tests/test_certificates.h"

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

// Answers every request with "twenty bytes, slowly", a byte every 100 ms: never a
// stall, but 10 bytes a second.
ScriptedServer::Script Trickle() {
  return [](ScriptedServer::Connection& connection) {
    // Loops because a kept connection can bring a further request, which is answered in the same
    // way.
    while (connection.ReadRequest()) {
      // The headers go out at once, so the client knows the size of 20 bytes long before the body
      // is complete.
      connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n");
      // Twenty bytes with a pause after each make a body of about 2 s, the figure that the limits
      // in the tests below are set against.
      for (char c : std::string("twenty bytes, slowly")) {
        connection.Send(std::string(1, c));
        std::this_thread::sleep_for(100ms);
      }
    }
  };
}

class TransferLoopTest : public testing::Test {
 protected:
  // A file made the way a caller makes its temporary file.
  std::string MadeFile(const std::string& name, const std::string& bytes = "") {
    const fs::path path = folder_ / name;
    WriteFile(path, bytes);
    return path.string();
  }

  testing_support::TempFolder temp_folder_{"net_transfer_loop_"};
  fs::path folder_ = temp_folder_.path();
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
    // Each row rewrites the same file, so `before` is all it holds when the download starts. If
    // the old contents were not cut off, the second row would end as "smalld and longer picture".
    const std::string path = MadeFile("a.jpg.part", row.before);
    const base::Result<void> done =
        loop.Download(Order(server.Url(row.target), path)).get();
    ASSERT_TRUE(done.has_value()) << done.error().detail;
    EXPECT_EQ(ReadFile(path), row.want);
  }
}

// A body held in memory leaves the file as it was; one past its memory's bound goes
// whole into the file: from its first byte when its length was announced, else what it
// held first and then the rest. Each attempt starts it empty.
TEST_F(TransferLoopTest, BodiesStayInMemoryWithinTheirBound) {
  ScriptedServer server(PictureScript());
  // The picture in chunks of its own, its length not announced.
  ScriptedServer chunked([](ScriptedServer::Connection& connection) {
    while (connection.ReadRequest()) {
      connection.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
      for (std::size_t at = 0; at < TestPicture().size(); at += 10'000) {
        const std::string_view piece = std::string_view(TestPicture()).substr(at, 10'000);
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        connection.Send(size);
        connection.Send(piece);
        connection.Send("\r\n");
      }
      connection.Send("0\r\n\r\n");
    }
  });
  TransferLoop loop;
  const std::string picture = TestPicture();
  ASSERT_GT(picture.size(), 2u * (64 << 10));
  struct Row {
    const char* name;
    std::string url;
    std::uint64_t bound;
    bool spills;
    std::string want;
  };
  const Row kRows[] = {
      {"within the bound", server.Url("/pic.jpg"), 1 << 20, false, picture},
      {"announced past it", server.Url("/pic.jpg"), picture.size() / 2, true, picture},
      {"unannounced, within the bound", chunked.Url("/pic.jpg"), 1 << 20, false,
       picture},
      {"unannounced, past it midway", chunked.Url("/pic.jpg"), picture.size() / 2, true,
       picture},
      {"no room at all", server.Url("/pic.jpg"), 0, true, picture},
      {"an empty body", server.Url("/empty"), 0, false, ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    BodyMemory memory(row.bound);
    auto body = std::make_shared<DownloadBody>(memory);
    // What an earlier attempt left, where there is room for it.
    body->Append("an earlier attempt's bytes");
    const std::string path = MadeFile("a.jpg.part", "old");
    DownloadOrder order = Order(row.url, path);
    order.body = body;
    const base::Result<void> done = loop.Download(std::move(order)).get();
    ASSERT_TRUE(done.has_value()) << done.error().detail;
    EXPECT_EQ(body.use_count(), 1) << "the loop let go of the body before the outcome";
    EXPECT_EQ(body->spilled(), row.spills);
    EXPECT_EQ(ReadFile(path), row.spills ? row.want : "old");
    EXPECT_EQ(body->Take(), row.spills ? "" : row.want);
    EXPECT_EQ(memory.held(), 0u);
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
  // The rows with a literal address never reach the scripted server: three are refused for their
  // scheme, and the last counts on nothing listening at port 1.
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
    // A failed download can leave part of a body behind, so each row starts with the file emptied.
    MadeFile("a.jpg.part");
    const base::Result<void> done = loop.Download(Order(row.url, row.path)).get();
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().code, row.code) << done.error().detail;
  }
  // No error page reached a file.
  EXPECT_EQ(ReadFile(path), "");
}

// A body that stops, and over TLS a server that does not answer at all: the stall rule
// ends both. Over TLS a quiet transfer is nudged every 200 ms, which restarts curl's
// own low-speed count; the rule must hold all the same.
TEST_F(TransferLoopTest, StalledBodyFails) {
  ScriptedServer server(PictureScript());
  const testing_support::ScopedCertificates certificates({"ae01.alicdn.com"});
  // The TLS server holds its answer until the test has ended.
  std::latch test_ended{1};
  testing_support::HostServer silent_tls(
      [&test_ended](const testing_support::SeenRequest&) {
        test_ended.wait();
        return testing_support::Reply{.body = "too late"};
      },
      certificates.server());
  const testing_support::OnExit end([&test_ended] { test_ended.count_down(); });
  TransferLoop loop;
  DownloadOrder plain = Order(server.Url("/stalls.jpg"), MadeFile("a.jpg.part"));
  DownloadOrder tls = Order("https://ae01.alicdn.com/a.jpg", MadeFile("b.jpg.part"));
  tls.options.loopback_routes = silent_tls.Routes({"ae01.alicdn.com"}, 443);
  tls.options.ca_file = certificates.files().ca_file;
  for (DownloadOrder* order : {&plain, &tls}) {
    SCOPED_TRACE(order->url);
    order->options.stall = 1s;
    const base::Result<void> done = loop.Download(*order).get();
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(done.error().code, ErrorCode::kNetwork);
    EXPECT_EQ(done.error().detail, "stalled: no data for 1 s");
  }
}

// Every answer waits at a gate until as many requests are open as the loop should
// allow (testing_support::OverlapGate).
class SlowServer {
 public:
  explicit SlowServer(int open_at)
      : gate_(open_at), server_([this](ScriptedServer::Connection& connection) {
          while (connection.ReadRequest()) {
            gate_.Pass();
            connection.Send(Response("200 OK", "picture"));
          }
        }) {}
  ScriptedServer& server() { return server_; }
  int most() const { return gate_.most(); }

 private:
  testing_support::OverlapGate gate_;
  ScriptedServer server_;  // last: its threads use the gate
};

TEST_F(TransferLoopTest, ConnectionsPerHostAreBoundedAndReused) {
  struct Row {
    const char* name;
    long per_host;
    long changed_to;  // 0: left alone
    long want;
    int threads = 1;
  };
  const Row kRows[] = {
      {"six", 6, 0, 6},
      {"one", 1, 0, 1},
      {"raised to eight before the downloads", 1, 8, 8},
      {"lowered to two before the downloads", 6, 2, 2},
      // The threads share the bound out: together they never pass it.
      {"six over three threads", 6, 0, 6, 3},
      {"two over three threads", 2, 0, 2, 3},
      {"one over three threads, raised to eight", 1, 8, 8, 3},
      {"seven over three threads, lowered to one", 7, 1, 1, 3},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    SlowServer slow(static_cast<int>(row.want));
    TransferLoop loop(
        TransferLoop::Limits{.per_host = row.per_host, .threads = row.threads});
    if (row.changed_to > 0) loop.SetHostConnections(row.changed_to);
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
    EXPECT_EQ(slow.most(), row.want);
    EXPECT_EQ(slow.server().Connections(), row.want);
    EXPECT_EQ(slow.server().Requests().size(), 24u);
  }
}

// A body that trickles in, a byte every 100 ms: the minimum speed ends it unless the
// rule is off (the legacy mode), when it runs to its end.
TEST_F(TransferLoopTest, LiveTrickleFailsUnlessTheRuleIsOff) {
  ScriptedServer server(Trickle());
  TransferLoop loop;
  DownloadOrder order = Order(server.Url("/slow.jpg"), MadeFile("a.part"));
  // The window is shorter than the body's 2 s, so the rule can judge the transfer before it
  // completes; 10 bytes a second is far below the 1024 named in the detail.
  order.options.minimum_speed.window = 1s;
  const base::Result<void> slow = loop.Download(order).get();
  ASSERT_FALSE(slow.has_value());
  EXPECT_EQ(slow.error().code, ErrorCode::kNetwork);
  EXPECT_TRUE(
      slow.error().detail.starts_with("slower than 1024 bytes/s averaged over 1 s"))
      << slow.error().detail;

  order.options.minimum_speed.on = false;
  // The same order goes to the same file, which may hold bytes of the failed try; the comparison
  // below holds only if they were replaced.
  ASSERT_TRUE(loop.Download(order).get());
  EXPECT_EQ(ReadFile(folder_ / "a.part"), "twenty bytes, slowly");
}

// A body of 20 bytes, one every 100 ms: never a stall, and with the minimum speed off
// (the legacy mode) nothing but the deadline ends it. Deadlines here are seconds, not
// minutes. The deadline and the minimum speed count from when the transfer starts: a
// download that waited for the one connection its host allows is not charged for the
// wait.
TEST_F(TransferLoopTest, EveryDownloadHasADeadlineScaledByItsAnnouncedSize) {
  ScriptedServer server(Trickle());
  // One connection per host makes the second download further down wait until the first has ended.
  TransferLoop loop(TransferLoop::Limits{.per_host = 1});
  DownloadOrder order = Order(server.Url("/slow.jpg"), MadeFile("a.part"));
  order.options.minimum_speed.on = false;
  // About half of what the body needs, with nothing added for its size, so the deadline falls in
  // mid-transfer.
  order.options.picture_deadline = {.floor = 1s, .bytes_per_second = 0};
  const base::Result<void> late = loop.Download(order).get();
  ASSERT_FALSE(late.has_value());
  EXPECT_EQ(late.error().code, ErrorCode::kNetwork);
  EXPECT_EQ(late.error().detail, "the transfer ran past its deadline of 1 s");

  // 20 bytes announced at 10 bytes a second: 1 s and 2 s more.
  order.options.picture_deadline = {.floor = 1s, .bytes_per_second = 10};
  std::future<base::Result<void>> first = loop.Download(order);
  DownloadOrder second = Order(server.Url("/slow.jpg"), MadeFile("b.part"));
  second.options = order.options;
  // This download waits about 2 s for the connection and then needs 2 s of its own. Counted from
  // when it was queued, that would be 4 s and past the limit; counted from its start, 2 s fit into
  // 2.5 s.
  second.options.picture_deadline = {.floor = 2500ms, .bytes_per_second = 0};
  // The trickle's 10 bytes a second pass a minimum of 5, but a window that took in the silent wait
  // would average too low and end the transfer.
  second.options.minimum_speed = {.on = true, .bytes_per_second = 5, .window = 1s};
  std::future<base::Result<void>> waiting = loop.Download(second);
  const base::Result<void> scaled = first.get();
  EXPECT_TRUE(scaled.has_value()) << scaled.error().detail;
  const base::Result<void> waited = waiting.get();
  EXPECT_TRUE(waited.has_value()) << waited.error().detail;
  EXPECT_EQ(ReadFile(folder_ / "b.part"), "twenty bytes, slowly");
}

// A picture server that compresses whatever it is asked: the file gets the picture.
TEST_F(TransferLoopTest, AContentEncodingIsUndone) {
  const std::string kGzip(
      "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x4b\x54\x28\xc8\x4c\x2e\x29\x2d\x4a"
      "\x55\x28\x4e\xcd\x2b\x51\x48\xaf\xca\x2c\xd0\x4d\xcd\x4b\xce\x4f\x49\x4d\x01"
      "\x00\x6f\xd5\x3f\x7c\x1b\x00\x00\x00",
      47);
  const std::string kDeflate(
      "\x78\x9c\x4b\x54\x28\xc8\x4c\x2e\x29\x2d\x4a\x55\x28\x4e\xcd\x2b\x51\x48\xaf"
      "\xca\x2c\xd0\x4d\xcd\x4b\xce\x4f\x49\x4d\x01\x00\x8c\xb8\x0a\x31",
      35);
  ScriptedServer server([&](ScriptedServer::Connection& connection) {
    while (const std::optional<std::string> request = connection.ReadRequest()) {
      const bool gzip = RequestTarget(*request) == "/gzip.jpg";
      connection.Send(Response(
          "200 OK", gzip ? kGzip : kDeflate,
          gzip ? "Content-Encoding: gzip\r\n" : "Content-Encoding: deflate\r\n"));
    }
  });
  TransferLoop loop;
  for (const char* target : {"/gzip.jpg", "/deflate.jpg"}) {
    SCOPED_TRACE(target);
    const base::Result<void> done =
        loop.Download(Order(server.Url(target), MadeFile("a.part"))).get();
    ASSERT_TRUE(done.has_value()) << done.error().detail;
    EXPECT_EQ(ReadFile(folder_ / "a.part"), "a picture sent gzip-encoded");
  }
  EXPECT_NE(server.Requests()[0].find("\r\nAccept-Encoding: "), std::string::npos);
}

TEST_F(TransferLoopTest, BlanksInTheAddressGoAsPercent20) {
  ScriptedServer server(PictureScript());
  TransferLoop loop;
  // The blanks around the address must disappear, while the one inside it becomes %20: the target
  // checked below ends at ".jpg".
  const std::string address = "  " + server.Url("/pic one.jpg") + " ";
  ASSERT_TRUE(loop.Download(Order(address, MadeFile("a.part"))).get());
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(RequestTarget(server.Requests()[0]), "/pic%20one.jpg");
  EXPECT_EQ(ReadFile(folder_ / "a.part"), TestPicture());
}

// A server that takes each request and never answers it.
ScriptedServer::Script Silent() {
  return [](ScriptedServer::Connection& connection) {
    // Holds the connection open until the client leaves, so that only the test's own action ends
    // the transfer.
    if (connection.ReadRequest()) connection.WaitForClose();
  };
}

void WaitForRequests(const ScriptedServer& server, std::size_t count) {
  ASSERT_TRUE(server.WaitForRequests(count));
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
  ASSERT_EQ(outcome.wait_for(3min), std::future_status::ready);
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

// Over several threads a cancel reaches the download on whichever thread has it, and
// only that one.
TEST_F(TransferLoopTest, CancelFindsTheDownloadOnItsThread) {
  ScriptedServer silent(Silent());
  // Before the loop: its end abandons the rest, whose outcomes land here.
  std::vector<std::promise<base::Result<void>>> ended(6);
  TransferLoop loop(TransferLoop::Limits{.per_host = 6, .threads = 3});
  std::vector<TransferLoop::Id> ids;
  for (int i = 0; i < 6; ++i) {
    ids.push_back(loop.Download(
        Order(silent.Url("/" + std::to_string(i)), MadeFile(std::to_string(i) + ".part")),
        [&ended, i](base::Result<void> done) { ended[i].set_value(std::move(done)); }));
  }
  WaitForRequests(silent, 6);
  for (const int i : {4, 1}) loop.Cancel(ids[i]);
  for (const int i : {4, 1}) {
    std::future<base::Result<void>> outcome = ended[i].get_future();
    ASSERT_EQ(outcome.wait_for(3min), std::future_status::ready) << i;
    EXPECT_EQ(outcome.get().error().code, ErrorCode::kNetwork);
  }
  for (const int i : {0, 2, 3, 5}) {
    EXPECT_EQ(ended[i].get_future().wait_for(200ms), std::future_status::timeout)
        << i << " goes on";
  }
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
  ASSERT_EQ(outcome.wait_for(3min), std::future_status::ready);
  const base::Result<void> done = outcome.get();
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().code, ErrorCode::kNetwork);
  EXPECT_EQ(done.error().detail, "interrupted");
}

TEST_F(TransferLoopTest, RoutesCookiesAndAgentHoldAsForEveryTransfer) {
  testing_support::HostServer routed([](const testing_support::SeenRequest& request) {
    // Redirects to a host that the routes do not name, for the last row of the table below. Every
    // other answer repeats the requested host, so the stored body shows which name the server was
    // asked for.
    if (request.target == "/away")
      return testing_support::Reply{
          .status = 302, .headers = {{"Location", "http://elsewhere.example/a.jpg"}}};
    return testing_support::Reply{.body = "routed " + request.host};
  });
  const fs::path cookies = folder_ / "cookies.txt";
  // The tab-separated fields are the domain, whether subdomains count, the path, whether TLS is
  // required, the expiry (0 for a session cookie), the name and the value. The cookie therefore
  // goes to ae01.alicdn.com over plain http.
  WriteFile(cookies,
            "# Netscape HTTP Cookie File\n.alicdn.com\tTRUE\t/\tFALSE\t0\tcdn\tc\n");
  TransferLoop loop;
  DownloadOrder order = Order("http://ae01.alicdn.com/kf/a.jpg", MadeFile("a.part"));
  order.options.loopback_routes = routed.Routes({"ae01.alicdn.com"}, 80);
  // Read once: the transfers never look at the file again.
  order.options.cookies = LoadedCookies::Read(cookies.string()).value();
  fs::remove(cookies);
  order.options.browser_agent = true;
  // Kept because `order` is moved from next. The variable does not get in the way of base::Result
  // below: in front of `::` only namespaces and types are looked up.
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
  // Each row leaves the one routed pair of host and port in a different way: by name, by port, or
  // only after a first request that was allowed.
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
    // kUnsupported tells a refusal by the route check from an attempt to connect that failed,
    // which would give kNetwork.
    EXPECT_EQ(done.error().code, ErrorCode::kUnsupported) << done.error().detail;
  }
}

// Over TLS a download waits to learn whether the first connection multiplexes; a server
// that speaks HTTP/1.1 only then gets connections of its own for the rest.
TEST_F(TransferLoopTest, HttpsDownloadsToAServerWithoutHttp2) {
  const testing_support::ScopedCertificates certificates({"ae01.alicdn.com"});
  testing_support::HostServer https(
      [](const testing_support::SeenRequest& request) {
        // The pause keeps the requests overlapping, so that one HTTP/1.1 connection cannot quietly
        // serve them all in turn.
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
  // Each body names its target, so a body that landed in another download's file would show here.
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
    // The loop lives in a block of its own: its destructor has returned before the counters are
    // read, so no further waiting is needed.
    TransferLoop loop;
    for (int i = 0; i < 3; ++i) {
      loop.Download(Order(silent.Url("/pic.jpg"), MadeFile(std::to_string(i) + ".part")),
                    [&](base::Result<void> done) {
                      ++delivered;
                      if (!done && done.error().code == ErrorCode::kNetwork) ++abandoned;
                    });
    }
    // All three must be in flight, so that the end of the loop has open transfers to abandon.
    WaitForRequests(silent, 3);
  }
  // Exactly 3 shows that each callback ran, and that none ran twice.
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
    // `t` is captured by value because the loop changes it while the threads run; what is captured
    // by reference lives until after the joins.
    threads.emplace_back([&, t] {
      std::vector<std::future<base::Result<void>>> outcomes;
      for (int f = 0; f < kFiles; ++f) {
        // Thread and file number together make the name unique, so no two downloads write to the
        // same file.
        const std::string name = std::to_string(t) + "_" + std::to_string(f) + ".part";
        const std::string path = (folder_ / name).string();
        WriteFile(path, "");
        // Odd files take the way through the redirect, which ends at the same picture, so one
        // comparison at the end fits every file.
        outcomes.push_back(
            loop.Download(Order(server.Url(f % 2 ? "/moved.jpg" : "/pic.jpg"), path)));
      }
      for (std::future<base::Result<void>>& outcome : outcomes)
        if (!outcome.get()) ++failed;
    });
  }
  // All outcomes have been collected once the threads are joined, so the count and the files are
  // final from here on.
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
                  // Thrown after the second download is queued: the exception must neither undo
                  // that order nor stop the loop's thread, which the two downloads checked below
                  // depend on.
                  throw std::runtime_error("a caller's fault");
                });
  EXPECT_TRUE(second.get_future().get().has_value());
  EXPECT_EQ(ReadFile(folder_ / "b.part"), TestPicture());
  EXPECT_TRUE(loop.Download(Order(server.Url("/pic.jpg"), MadeFile("c.part"))).get());
}

// Pages fetched through the loop, from any thread, ride the connections its downloads
// keep: one connection serves a picture and two pages asked by two threads.
TEST_F(TransferLoopTest, PagesOnTheLoopShareItsConnections) {
  ScriptedServer server(PictureScript());
  TransferLoop loop;
  // Opens the connection that the pages are expected to take over.
  ASSERT_TRUE(loop.Download(Order(server.Url("/pic.jpg"), MadeFile("a.part"))).get());
  TransferOptions options;
  options.loop = &loop;
  // Each turn ends in get(), so the two threads follow one another and their pages never need two
  // connections at once.
  for (int thread = 0; thread < 2; ++thread) {
    std::async(std::launch::async, [&] {
      const base::Result<CurrentPage> page =
          FetchCurrentPage(server.Url("/small.jpg"), options);
      // Inside the lambda a failed ASSERT leaves only the lambda; the test itself goes on to the
      // counts below.
      ASSERT_TRUE(page.has_value()) << page.error().detail;
      EXPECT_EQ(page->status, 200);
      EXPECT_EQ(page->body, "small");
    }).get();
  }
  // One picture and two pages: each page really went to the server.
  EXPECT_EQ(server.Requests().size(), 3u);
  EXPECT_EQ(server.Connections(), 1);

  // Turning reuse off still connects afresh, on the loop too.
  options.reuse_connections = false;
  ASSERT_TRUE(FetchCurrentPage(server.Url("/small.jpg"), options).has_value());
  // The connection kept so far and the new one that this page had to open.
  EXPECT_EQ(server.Connections(), 2);
}

// Answers a HEAD with the picture's head alone and a GET with the picture.
ScriptedServer::Script HeadOrPicture() {
  return [](ScriptedServer::Connection& connection) {
    while (const std::optional<std::string> request = connection.ReadRequest()) {
      const std::string whole = Response("200 OK", TestPicture());
      connection.Send(request->starts_with("HEAD ")
                          ? std::string_view(whole).substr(0, whole.find("\r\n\r\n") + 4)
                          : std::string_view(whole));
    }
  };
}

// The warm-up's connection is the one the first download finds: the server sees one
// connection, made before the download was asked for, carry both requests. With a
// second thread the warm-up goes to the thread that takes the downloads.
TEST_F(TransferLoopTest, TheFirstDownloadRidesTheWarmUpsConnection) {
  for (const int threads : {1, 2}) {
    SCOPED_TRACE(threads);
    ScriptedServer server(HeadOrPicture());
    // One connection per host: the download cannot open one of its own beside it.
    TransferLoop loop(TransferLoop::Limits{.per_host = 1, .threads = threads});
    loop.WarmUp(server.Url("/pic.jpg"), {});
    WaitForRequests(server, 1);
    EXPECT_EQ(server.Connections(), 1);
    const base::Result<void> done =
        loop.Download(Order(server.Url("/pic.jpg"), MadeFile("a.part"))).get();
    ASSERT_TRUE(done.has_value()) << done.error().detail;
    EXPECT_EQ(ReadFile(folder_ / "a.part"), TestPicture());
    EXPECT_EQ(server.Connections(), 1);
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].starts_with("HEAD /pic.jpg ")) << requests[0];
    EXPECT_TRUE(requests[1].starts_with("GET /pic.jpg ")) << requests[1];
  }
}

// A warm-up that goes nowhere leaves the downloads as they would have been without it.
TEST_F(TransferLoopTest, AFailedWarmUpChangesNoDownload) {
  ScriptedServer pictures(HeadOrPicture());
  ScriptedServer error(AnswerOnce(Response("500 Oops", "")));
  ScriptedServer silent(Silent());
  const std::string dead = [] {
    const ScriptedServer gone(Silent());
    return gone.Url("/pic.jpg");
  }();
  TransferOptions routed;
  routed.loopback_routes = {
      {.host = "ae01.alicdn.com", .loopback_port = pictures.port()}};
  struct Row {
    const char* name;
    std::string url;
    TransferOptions options = {};
  };
  const Row kRows[] = {
      {"nothing listens", dead},
      {"an error status, then a close", error.Url("/pic.jpg")},
      {"never answered", silent.Url("/pic.jpg")},
      {"another scheme", "ftp://127.0.0.1/pic.jpg"},
      {"outside the routes", "http://ae02.alicdn.com/pic.jpg", routed},
      {"not an address", "pic.jpg"},
  };
  TransferLoop loop;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    loop.WarmUp(row.url, row.options);
    const std::string name = std::string(row.name) + ".part";
    const base::Result<void> done =
        loop.Download(Order(pictures.Url("/pic.jpg"), MadeFile(name))).get();
    ASSERT_TRUE(done.has_value()) << done.error().detail;
    EXPECT_EQ(ReadFile(folder_ / name), TestPicture());
  }
  // The download to the dead host fails as it would have.
  const base::Result<void> gone = loop.Download(Order(dead, MadeFile("gone.part"))).get();
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error().code, ErrorCode::kNetwork);
  // The loop's end abandons the warm-up the silent server holds.
}

TEST_F(TransferLoopTest, APageOnTheLoopIsInterruptedByItsCancelFlag) {
  ScriptedServer silent(Silent());
  TransferLoop loop;
  std::atomic<bool> cancel{false};
  TransferOptions options;
  options.loop = &loop;
  options.cancel = &cancel;
  std::future<base::Result<CurrentPage>> page = std::async(std::launch::async, [&] {
    return FetchCurrentPage(silent.Url("/page.html"), options);
  });
  WaitForRequests(silent, 1);
  cancel = true;
  ASSERT_EQ(page.wait_for(3min), std::future_status::ready);
  const base::Result<CurrentPage> done = page.get();
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error().detail, "interrupted");
}

}  // namespace
}  // namespace net
