#include "net/fetch_raw.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/fixtures/environment_for_test.h"
#include "tests/fixtures/scripted_server.h"

namespace net {
namespace {

using base::ErrorCode;
using namespace std::chrono_literals;

// The line ends on both sides make this match whole header lines: "Cookie: sid=7" is not found in
// "Cookie: sid=70". The request line can't match, having no line end before it.
bool HasLine(const std::string& request, const std::string& line) {
  return request.find("\r\n" + line + "\r\n") != std::string::npos;
}

// Serves every request on a kept connection with `reply(target, request)`.
ScriptedServer::Script Serve(
    std::function<std::string(const std::string&, const std::string&)> reply) {
  // The loop runs until the client stops sending on the connection, so `reply` must return a
  // response that states its own length, as those built by Response do.
  return [reply = std::move(reply)](ScriptedServer::Connection& connection) {
    while (const std::optional<std::string> request = connection.ReadRequest())
      connection.Send(reply(RequestTarget(*request), *request));
  };
}

TEST(FetchRaw, SendsTheAgentName) {
  ScriptedServer server(AnswerOnce(Response("200 OK", "page")));
  EXPECT_EQ(FetchRaw(server.Url("/p"), false), "page");
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_TRUE(server.Requests()[0].starts_with("GET /p HTTP/1.1\r\n"));
  EXPECT_TRUE(HasLine(server.Requests()[0], "User-Agent: Internet Explorer 6.0"));
}

TEST(FetchRaw, Texts) {
  // Running numbers, not one repeated letter, so a block lost, doubled or out of order in a long
  // body would change the text.
  const std::string big = [] {
    std::string text;
    for (int i = 0; text.size() < 100'000; ++i) text += std::to_string(i) + ",";
    return text;
  }();
  struct Row {
    const char* name;
    std::string reply;
    bool with_headers;
    std::string want;
  };
  // With headers asked for, the blank line after the head is left out: the body follows the last
  // header's CR LF directly. A bare LF comes back as CR LF, while the blanks inside "X-A:  1 "
  // stay. In the oversized row the 33 000 bytes of 'h' alone pass the 32 768 limit, so the whole
  // head goes and not only the long line.
  const Row kRows[] = {
      {"body only", Response("200 OK", "abc", "X-A: 1\r\n"), false, "abc"},
      {"headers each end in CR LF, then the body",
       "HTTP/1.1 200 OK\nContent-Length: 3\nX-A:  1 \n\nabc", true,
       "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nX-A:  1 \r\nabc"},
      {"a 404 body whatever the status", Response("404 Not Found", "gone"), false,
       "gone"},
      {"a 404 with its head", Response("404 Not Found", "gone"), true,
       "HTTP/1.1 404 Not Found\r\nContent-Length: 4\r\n"
       "gone"},
      {"100 Continue leaves only the final head",
       "HTTP/1.1 100 Continue\r\n\r\n" + Response("200 OK", "ok"), true,
       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nok"},
      {"a body over 32768 bytes comes whole", Response("200 OK", big), false, big},
      {"chunks joined",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: "
       "chunked\r\n\r\n2\r\nab\r\n1\r\nc\r\n0\r\n\r\n",
       false, "abc"},
      {"trailer lines after the chunks leave the head alone",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n"
       "X-Checksum: 1\r\n\r\n",
       true, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nab"},
      {"gzip bytes as they came",
       "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: "
       "4\r\n\r\n\x1f\x8b\x08\x00",
       false, "\x1f\x8b\x08\x00"},
      {"a body cut short gives what came",
       "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", false, "abc"},
      {"a header block over 32768 bytes is left out",
       Response("200 OK", "body", "X-Big: " + std::string(33'000, 'h') + "\r\n"), true,
       "body"},
      {"nothing before the status line", "", false, ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ScriptedServer server(AnswerOnce(row.reply));
    EXPECT_EQ(FetchRaw(server.Url("/"), row.with_headers), row.want);
  }
}

TEST(FetchRaw, FollowsRedirectsAndShowsTheFinalHead) {
  ScriptedServer server(Serve([](const std::string& target, const std::string&) {
    if (target == "/old") return Response("302 Found", "moved", "Location: /new\r\n");
    return Response("200 OK", "new page");
  }));
  // No trace of the 302 may remain, neither its head nor its body "moved". The sink clears its
  // stored head at each new status line, so the last one wins.
  EXPECT_EQ(FetchRaw(server.Url("/old"), true),
            "HTTP/1.1 200 OK\r\nContent-Length: 8\r\nnew page");
}

TEST(FetchRaw, KeepsCookiesOnlyWithinTheCall) {
  ScriptedServer server(Serve([](const std::string& target, const std::string& request) {
    if (target == "/login")
      return Response("302 Found", "", "Set-Cookie: sid=7\r\nLocation: /home\r\n");
    const bool cookie = HasLine(request, "Cookie: sid=7");
    return Response("200 OK", cookie ? "with cookie" : "without cookie");
  }));
  // Logging in twice with a plain visit after each shows that a call's cookies are gone for the
  // next call on the same thread, and that a later login works afresh.
  EXPECT_EQ(FetchRaw(server.Url("/login"), false), "with cookie");
  EXPECT_EQ(FetchRaw(server.Url("/home"), false), "without cookie");
  EXPECT_EQ(FetchRaw(server.Url("/login"), false), "with cookie");
  EXPECT_EQ(FetchRaw(server.Url("/home"), false), "without cookie");
}

// A CR not followed by LF, or a header line the server did not mean to send.
bool HasInjection(const std::string& request) {
  // Each CR must have an LF right behind it; the size test comes first so that a CR in last place
  // doesn't lead to a read past the text. The search for the name afterwards catches an injected
  // header that has a proper line end, which the loop would accept.
  for (std::size_t cr = request.find('\r'); cr != std::string::npos;
       cr = request.find('\r', cr + 1)) {
    if (cr + 1 == request.size() || request[cr + 1] != '\n') return true;
  }
  return request.find("X-Injected") != std::string::npos;
}

TEST(FetchRaw, ServersControlBytesNeverReachARequest) {
  ScriptedServer server(Serve([](const std::string& target, const std::string&) {
    if (target == "/moved")
      return Response("302 Found", "", "Location: /p/ok/injected\rX-Injected: yes\r\n");
    if (target == "/login")
      return Response("302 Found", "",
                      "Set-Cookie: sid=1\rX-Injected: yes\r\nSet-Cookie: ok=2\r\n"
                      "Location: /home\r\n");
    return Response("200 OK", "page");
  }));
  const RawFetch moved = FetchRawText(server.Url("/moved"), false);
  ASSERT_TRUE(moved.error.has_value());
  EXPECT_EQ(moved.error->code, ErrorCode::kInvalidArgument);
  EXPECT_EQ(moved.error->detail, "a Location holding a control byte");
  EXPECT_EQ(FetchRaw(server.Url("/login"), false), "page");
  const std::vector<std::string> requests = server.Requests();
  // The three are /moved, /login and /home. A followed Location would have added a fourth.
  ASSERT_EQ(requests.size(), 3u) << "the Location is not followed";
  for (const std::string& request : requests) {
    SCOPED_TRACE(request);
    EXPECT_FALSE(HasInjection(request));
  }
  // curl ends a cookie's value at a CR; what the server put behind it is never sent.
  EXPECT_TRUE(HasLine(requests[2], "Cookie: sid=1; ok=2")) << requests[2];
}

TEST(FetchRaw, BlanksInAnAddressGoOutPercentEncoded) {
  // The page is the target itself, so the fetched text shows how the address went out. The
  // redirect answers only to the encoded "/old%20name", and its Location holds a raw blank, so
  // that row checks the encoding on both requests.
  ScriptedServer server(Serve([](const std::string& target, const std::string&) {
    if (target == "/old%20name")
      return Response("302 Found", "", "Location: /new name\r\n");
    return Response("200 OK", target);
  }));
  struct Row {
    const char* name;
    std::string url;
    std::string want;
  };
  const Row kRows[] = {
      {"blanks in the path and the query", server.Url("/a b/c d.jpg?x= y"),
       "/a%20b/c%20d.jpg?x=%20y"},
      {"blanks around the address are dropped", "  " + server.Url("/a") + " ", "/a"},
      {"a blank in a Location", server.Url("/old name"), "/new%20name"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const RawFetch fetch = FetchRawText(row.url, false);
    EXPECT_FALSE(fetch.error.has_value()) << fetch.error->detail;
    EXPECT_EQ(fetch.text, row.want);
  }
}

TEST(FetchRaw, EmptyAddressGivesEmptyTextAtOnce) {
  const RawFetch fetch = FetchRawText("", true);
  EXPECT_EQ(fetch.text, "");
  // Empty text alone could also be an empty page; the error tells the two apart, which a caller of
  // FetchRaw can't do.
  ASSERT_TRUE(fetch.error.has_value());
  EXPECT_EQ(FetchRaw("", false), "");
}

TEST(FetchRaw, SpeaksOnlyHttpAndHttps) {
  // This server redirects every request to a local file, so the last address below starts as
  // permitted http and turns into a forbidden scheme on the way.
  ScriptedServer server(Serve([](const std::string&, const std::string&) {
    return Response("302 Found", "", "Location: file:///etc/passwd\r\n");
  }));
  for (const std::string& url :
       {std::string("file:///etc/passwd"), std::string("ftp://127.0.0.1/x"),
        std::string("dict://127.0.0.1:1/x"), std::string("127.0.0.1/x"),
        server.Url("/to-file")}) {
    SCOPED_TRACE(url);
    const RawFetch fetch = FetchRawText(url, true);
    // The text is not required to be empty, since the redirecting server did send a head. Looking
    // for "root" checks that the file's content was not read.
    EXPECT_EQ(fetch.text.find("root"), std::string::npos);
    ASSERT_TRUE(fetch.error.has_value());
    EXPECT_EQ(fetch.error->code, ErrorCode::kUnsupported) << fetch.error->detail;
  }
}

TEST(FetchRaw, ReportsWhyATextIsShort) {
  ScriptedServer server(AnswerOnce("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"));
  const RawFetch fetch = FetchRawText(server.Url("/"), false);
  // The three bytes that came are kept and the error stands beside them. FetchPage treats the same
  // reply as a success.
  EXPECT_EQ(fetch.text, "abc");
  ASSERT_TRUE(fetch.error.has_value());
  EXPECT_EQ(fetch.error->code, ErrorCode::kNetwork);
}

TEST(FetchRaw, StalledBodyGivesTheTextSoFar) {
  // The server closes only when it ends; a cut body would end the text the same way,
  // so the client must be the one that closed. The server's word on it is awaited
  // before the server ends: the close may reach it only after the call has returned
  // (under Wine on a busy machine, often enough), and an ending server stops waiting.
  std::promise<bool> closed;
  std::future<bool> client_gave_up = closed.get_future();
  ScriptedServer server([&closed](ScriptedServer::Connection& connection) {
    if (!connection.ReadRequest()) return closed.set_value(false);
    connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n");
    closed.set_value(connection.WaitForClose());
  });
  TransferOptions options;
  options.stall = 1s;
  const RawFetch fetch = FetchRawText(server.Url("/"), true, options);
  // The head came, so the script is waiting for the close, for minutes at most.
  ASSERT_EQ(fetch.text, "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n");
  ASSERT_TRUE(fetch.error.has_value());
  EXPECT_EQ(fetch.error->code, ErrorCode::kNetwork);
  EXPECT_TRUE(client_gave_up.get());
}

// A byte every 100 ms never stalls. The rule's window is shortened to 1 s, from 30 s;
// off, the trickle runs to its end. A picture download goes the same way.
TEST(FetchRaw, LiveTrickleFailsUnlessTheRuleIsOff) {
  ScriptedServer server([](ScriptedServer::Connection& connection) {
    if (!connection.ReadRequest()) return;
    // The trickle comes behind a redirect, so the speed rule is checked on the response that
    // follows one. The script waits for both requests on one connection, which the zero
    // Content-Length allows the client to keep.
    connection.Send("HTTP/1.1 302 Found\r\nLocation: /slow\r\nContent-Length: 0\r\n\r\n");
    if (!connection.ReadRequest()) return;
    const std::string body = "twenty bytes, slowly";
    connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n");
    for (char c : body) {
      connection.Send(std::string(1, c));
      std::this_thread::sleep_for(100ms);
    }
  });
  TransferOptions options;
  options.minimum_speed.window = 1s;
  const RawFetch slow = FetchRawText(server.Url("/"), false, options);
  ASSERT_TRUE(slow.error.has_value());
  EXPECT_EQ(slow.error->code, ErrorCode::kNetwork);
  EXPECT_TRUE(
      slow.error->detail.starts_with("slower than 1024 bytes/s averaged over 1 s ("))
      << slow.error->detail;
  // The 20 bytes need about 2 s and the window is 1 s, so the transfer has to end with part of the
  // body still unsent.
  EXPECT_LT(slow.text.size(), 20u);

  options.minimum_speed.on = false;
  const RawFetch whole = FetchRawText(server.Url("/"), false, options);
  EXPECT_FALSE(whole.error.has_value());
  EXPECT_EQ(whole.text, "twenty bytes, slowly");
}

// With the minimum speed off (the legacy mode) the same trickle runs into the page
// deadline, shortened here to 1 s, which counts the redirect too; the picture deadline
// is not a page's.
TEST(FetchRaw, ThePageDeadlineEndsTheWholeTransfer) {
  ScriptedServer server([](ScriptedServer::Connection& connection) {
    while (const std::optional<std::string> request = connection.ReadRequest()) {
      if (RequestTarget(*request) == "/") {
        connection.Send(
            "HTTP/1.1 302 Found\r\nLocation: /slow\r\nContent-Length: 0\r\n\r\n");
        continue;
      }
      connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n");
      for (char c : std::string("twenty bytes, slowly")) {
        connection.Send(std::string(1, c));
        std::this_thread::sleep_for(100ms);
      }
    }
  });
  TransferOptions options;
  options.minimum_speed.on = false;
  options.page_deadline = {.floor = 1s, .bytes_per_second = 0};
  options.picture_deadline = {.floor = 10ms, .bytes_per_second = 0};
  const RawFetch late = FetchRawText(server.Url("/"), false, options);
  ASSERT_TRUE(late.error.has_value());
  EXPECT_EQ(late.error->code, ErrorCode::kNetwork);
  EXPECT_EQ(late.error->detail, "the transfer ran past its deadline of 1 s");
  EXPECT_LT(late.text.size(), 20u);

  options.page_deadline = {.floor = 60s, .bytes_per_second = 0};
  const RawFetch whole = FetchRawText(server.Url("/"), false, options);
  EXPECT_FALSE(whole.error.has_value()) << whole.error->detail;
  EXPECT_EQ(whole.text, "twenty bytes, slowly");
}

// curl reports a header line past its bound as running out of memory; the cause says
// what came. A picture download goes through the same setup.
TEST(FetchRaw, AHeaderLineTooLongIsSaidSo) {
  ScriptedServer server(
      AnswerOnce(Response("200 OK", "x", "X-Long: " + std::string(10 << 20, 'v') + "\r\n")));
  const RawFetch fetch = FetchRawText(server.Url("/"), false);
  ASSERT_TRUE(fetch.error.has_value());
  EXPECT_EQ(fetch.error->code, ErrorCode::kNetwork);
  EXPECT_EQ(fetch.error->detail,
            "a response header line is too long (curl takes at most 100 KiB)");
}

TEST(FetchRaw, BodyPast64MiBIsCutThere) {
  ScriptedServer server([](ScriptedServer::Connection& connection) {
    if (!connection.ReadRequest()) return;
    connection.Send("HTTP/1.1 200 OK\r\n\r\n");
    const std::string block(1 << 20, 'x');
    // The 65 MiB go out with no length in the head, so the cut is made by counting the bytes as
    // they arrive.
    for (int i = 0; i < 65; ++i) connection.Send(block);
  });
  const RawFetch fetch = FetchRawText(server.Url("/"), false);
  // The text is filled up to the limit exactly, 67 108 864 bytes: the piece that would cross it is
  // cut, not dropped. The sink then stops the transfer, and its size error takes precedence over
  // the one the stopped transfer returns.
  EXPECT_EQ(fetch.text.size(), kRawBodyLimit);
  ASSERT_TRUE(fetch.error.has_value());
  EXPECT_EQ(fetch.error->code, ErrorCode::kTooLarge);
}

TEST(FetchRaw, ReusesTheThreadsConnection) {
  struct Row {
    const char* name;
    bool reuse;
    int connections;
  };
  const Row kRows[] = {{"reused", true, 1}, {"fresh each call", false, 3}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // Each row has its own server, so its connection count starts at zero: three calls make 1
    // connection when reused and 3 when not.
    ScriptedServer server(Serve(
        [](const std::string&, const std::string&) { return Response("200 OK", "p"); }));
    TransferOptions options;
    options.reuse_connections = row.reuse;
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(FetchRawText(server.Url("/"), false, options).text, "p");
    EXPECT_EQ(server.Connections(), row.connections);
  }
}

TEST(FetchRaw, GoesThroughTheEnvironmentsProxy) {
  ScriptedServer proxy(AnswerOnce(Response("200 OK", "via proxy")));
  SetEnvironmentForTest("http_proxy", proxy.Url(""));
  // Names under .invalid are reserved and never resolve, so the page can only have come through
  // the proxy. The request line then carries the full address, which is the form a proxy needs to
  // know where to go.
  const std::string text = FetchRaw("http://shop.invalid/item?id=1", false);
  // Cleared before the checks, so that tests running later in this process don't go through a
  // proxy that is gone.
  SetEnvironmentForTest("http_proxy", "");
  EXPECT_EQ(text, "via proxy");
  ASSERT_EQ(proxy.Requests().size(), 1u);
  EXPECT_TRUE(
      proxy.Requests()[0].starts_with("GET http://shop.invalid/item?id=1 HTTP/1.1\r\n"))
      << proxy.Requests()[0];
}

// The kept handles outlive the threads that used them: a pool whose threads come and
// go (one at a time here) goes on with the connection the first one made. A handle tied
// to its thread once ended with it, and its cleanup in the Windows build wrote into
// freed heap.
TEST(FetchRaw, ThreadsThatComeAndGoReuseTheKeptConnection) {
  ScriptedServer server(Serve([](const std::string& target, const std::string&) {
    return Response("200 OK", target);
  }));
  constexpr int kThreads = 40;
  int wrong = 0;
  for (int t = 0; t < kThreads; ++t) {
    const std::string target = "/" + std::to_string(t);
    std::thread([&server, &wrong, &target] {
      if (FetchRaw(server.Url(target), false) != target) ++wrong;
    }).join();
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(server.Connections(), 1);
}

TEST(FetchRaw, ConcurrentCalls) {
  ScriptedServer server(Serve([](const std::string& target, const std::string&) {
    return Response("200 OK", "page " + target);
  }));
  constexpr int kThreads = 8;
  constexpr int kCalls = 20;
  // One int per thread, each written by its own thread only, so no lock is needed; they are
  // compared after all the threads have been joined.
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&server, &wrong, t] {
      for (int call = 0; call < kCalls; ++call) {
        const std::string target = "/" + std::to_string(t) + "/" + std::to_string(call);
        if (FetchRaw(server.Url(target), false) != "page " + target) ++wrong[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
  // The 160 calls may open at most one connection per thread, since each thread keeps its own and
  // uses it again.
  EXPECT_LE(server.Connections(), kThreads);
}

}  // namespace
}  // namespace net
