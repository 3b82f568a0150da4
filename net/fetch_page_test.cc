/*
 * Runs FetchPage against servers on the loopback interface and checks the bytes it sends, the text
 * or error it returns, and in places how many requests and connections it took. The server's side
 * is a script: Router picks a reply by target, AnswerOnce gives a fixed reply, and lambdas written
 * in the tests stall, trickle or send too much. Table-driven tests loop over rows, with
 * SCOPED_TRACE naming the failing one. Where rows share a server its request log keeps growing, so
 * those tests count from the size before the fetch. ExpectedRequest holds the wire format, so a
 * change to the client's headers is made there.
 */
#include "net/fetch_page.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/fixtures/environment_for_test.h"
#include "tests/fixtures/scripted_server.h"
#include "tests/fixtures/test_socket.h"

namespace net {
namespace {

using base::ErrorCode;
using namespace std::chrono_literals;

// What FetchPage must send for `target` to the server on `port`, byte for byte.
std::string ExpectedRequest(const std::string& target, int port,
                            const std::string& cookie = "") {
  // Order and spelling matter, since callers compare the whole request as one string. The Cookie
  // line, when there is one, comes last before the blank line; with the default argument it is
  // left out altogether rather than sent empty.
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nAccept: text/html, */*\r\nAccept-Encoding: identity\r\nUser-Agent: "
         "Mozilla/5.0\r\n" +
         (cookie.empty() ? "" : "Cookie: " + cookie + "\r\n") + "\r\n";
}

// Answers each request on a connection with the reply listed for its target, keeping
// the connection unless the reply says to close it; unknown targets get a 404.
struct Reply {
  // The whole response as it goes on the wire, status line and head included, so a reply can be
  // malformed on purpose.
  std::string bytes;
  // Needed when the client can't tell from the bytes that the reply is over, as with a body
  // shorter than its Content-Length: without the close the client would wait for the rest.
  bool close = false;
};
// The map is moved into the returned script, so it lives as long as the script does and not just
// for this call. The lambda is not mutable, so serving a request can't change the table.
ScriptedServer::Script Router(std::map<std::string, Reply> replies) {
  return [replies = std::move(replies)](ScriptedServer::Connection& connection) {
    // Loops so that a redirect can be followed on the same connection; an empty optional from
    // ReadRequest ends the script.
    while (const std::optional<std::string> request = connection.ReadRequest()) {
      const auto found = replies.find(RequestTarget(*request));
      if (found == replies.end()) {
        connection.Send(Response("404 Not Found", "no such page"));
        continue;
      }
      connection.Send(found->second.bytes);
      if (found->second.close) return;
    }
  };
}

// The rows fix how a URL becomes a request target. The broken escape %zz and the raw bytes above
// 0x7f must come through unchanged, and "/a/../b/./c" must not be shortened to "/b/c".
TEST(FetchPage, SendsTheRequestExactly) {
  ScriptedServer server(AnswerOnce(Response("200 OK", "page")));
  const std::string authority = "127.0.0.1:" + std::to_string(server.port());
  struct Row {
    const char* name;
    std::string url;
    std::string target;
  };
  const Row kRows[] = {
      {"path and query go out raw",
       "http://" + authority + "/item/1.html?x=%zz&y=\xd6\xd0|{}",
       "/item/1.html?x=%zz&y=\xd6\xd0|{}"},
      {"no path asks for /", "http://" + authority, "/"},
      {"backslashes count as slashes", "http:\\\\" + authority + "\\a\\b.html",
       "/a/b.html"},
      {"fragment never sent", "http://" + authority + "/p?q=1#top", "/p?q=1"},
      {"scheme in capitals", "HTTP://" + authority + "/p", "/p"},
      {"another scheme with a port is HTTP", "gopher://" + authority + "/g", "/g"},
      {"dot segments kept as written", "http://" + authority + "/a/../b/./c",
       "/a/../b/./c"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // The server serves the whole table and its log is not reset, so the row's own request is the
    // one added after this count.
    const std::size_t before = server.Requests().size();
    const base::Result<std::string> page = FetchPage(row.url, false);
    ASSERT_TRUE(page.has_value()) << page.error().detail;
    EXPECT_EQ(*page, "page");
    const std::vector<std::string> requests = server.Requests();
    // Exactly one more request, which also makes back() below this row's request and not an
    // earlier one.
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back(), ExpectedRequest(row.target, server.port()));
  }
}

// The first call logs in and is redirected, giving two requests; the second call asks for /home
// directly. Set-Cookie and the lower-case set-cookie2 both feed the cookie store, joined as
// "sid=1; v=2" in order of arrival.
TEST(FetchPage, CookiesGoLastAndLiveOnlyInTheirCall) {
  ScriptedServer server(Router({
      {"/login",
       {"HTTP/1.1 302 Found\r\nSet-Cookie: sid=1; Path=/\r\nset-cookie2: v=2\r\n"
        "Location: /home\r\nContent-Length: 0\r\n\r\n"}},
      {"/home", {Response("200 OK", "home")}},
  }));
  // value_or turns a failure into the text "failed", which the server does not send, so one
  // comparison covers both success and content.
  ASSERT_EQ(FetchPage(server.Url("/login"), false).value_or("failed"), "home");
  ASSERT_EQ(FetchPage(server.Url("/home"), false).value_or("failed"), "home");
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0], ExpectedRequest("/login", server.port()));
  EXPECT_EQ(requests[1], ExpectedRequest("/home", server.port(), "sid=1; v=2"));
  // The same target as the request before, but from a new call: a Cookie line here would mean that
  // the store outlived its call.
  EXPECT_EQ(requests[2], ExpectedRequest("/home", server.port()));
}

// A server's CR once went into the next request line raw, and into the Cookie header.
TEST(FetchPage, ControlBytesFromTheServerNeverReachARequest) {
  // Both replies carry a lone CR inside a header value, not followed by LF, so it does not end the
  // line and stays part of the value. In a Location it fails the fetch; in a cookie it drops that
  // cookie alone and the fetch goes on.
  ScriptedServer server(Router({
      {"/moved",
       {"HTTP/1.1 302 Found\r\nLocation: /p/ok/injected\rX-Injected: yes\r\n"
        "Content-Length: 0\r\n\r\n"}},
      {"/login",
       {"HTTP/1.1 302 Found\r\nSet-Cookie: sid=1\rX-Injected: yes\r\n"
        "Set-Cookie: ok=2\r\nLocation: /home\r\nContent-Length: 0\r\n\r\n"}},
      {"/home", {Response("200 OK", "home")}},
  }));
  const base::Result<std::string> moved = FetchPage(server.Url("/moved"), false);
  ASSERT_FALSE(moved.has_value());
  // The offset counts from the start of the Location value: "/p/ok/injected" is 14 bytes, so the
  // CR sits at offset 14.
  EXPECT_EQ(moved.error().code, ErrorCode::kInvalidArgument);
  EXPECT_EQ(moved.error().detail,
            "a Location holding the control byte 0x0d at offset 14");
  ASSERT_EQ(server.Requests().size(), 1u) << "the Location is not followed";

  ASSERT_EQ(FetchPage(server.Url("/login"), false).value_or("failed"), "home");
  const std::vector<std::string> requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  // Index 2 because the log already holds /moved and /login. The cookie with the CR is gone, while
  // ok=2 from the same response is still sent.
  EXPECT_EQ(requests[2], ExpectedRequest("/home", server.port(), "ok=2"));
}

// Pins the limit from both sides. From /r/14 the client asks for 14 down to 0, which is 15
// requests, the last one answered with the page. From /r/15 the fifteenth request is /r/1, whose
// answer is one redirect too many. From /r/20 it stops at /r/6, again after 15.
TEST(FetchPage, FollowsFourteenRedirectsAndStopsAtTheFifteenth) {
  // "/r/<n>" redirects to "/r/<n-1>"; "/r/0" is the page.
  ScriptedServer server([](ScriptedServer::Connection& connection) {
    while (const std::optional<std::string> request = connection.ReadRequest()) {
      // Drops the three characters of "/r/", so "/r/14" gives 14. std::stoi throws on a target
      // without a number there, so the tests must ask for nothing else.
      const int left = std::stoi(RequestTarget(*request).substr(3));
      connection.Send(
          left == 0 ? Response("200 OK", "final")
                    : Response("302 Found", "moved",
                               "Location: /r/" + std::to_string(left - 1) + "\r\n"));
    }
  });
  struct Row {
    const char* name;
    int redirects;
    std::string want;
    std::size_t requests;
  };
  const Row kRows[] = {
      {"14 redirects give the page", 14, "final", 15},
      {"the 15th redirect gives empty text", 15, "", 15},
      {"more than 15 stop at the 15th", 20, "", 15},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const std::size_t before = server.Requests().size();
    const base::Result<std::string> page =
        FetchPage(server.Url("/r/" + std::to_string(row.redirects)), false);
    ASSERT_TRUE(page.has_value()) << page.error().detail;
    EXPECT_EQ(*page, row.want);
    EXPECT_EQ(server.Requests().size() - before, row.requests);
  }
}

// Shows that a non-empty Location decides, not the status: 200, 404 and 304 are followed with one,
// and an empty one leaves a 200 as the final page. In the relative case "../w?k=1" is resolved
// against the directory /x/y/ and becomes /x/w?k=1, so dot segments are resolved here though a URL
// passed in keeps them.
TEST(FetchPage, RedirectRules) {
  ScriptedServer server(Router({
      {"/ok", {Response("200 OK", "OK")}},
      {"/located-200", {Response("200 OK", "not this", "Location: /ok\r\n")}},
      {"/located-404", {Response("404 Not Found", "not this", "Location: /ok\r\n")}},
      {"/located-304", {"HTTP/1.1 304 Not Modified\r\nLocation: /ok\r\n\r\n"}},
      {"/empty-location", {Response("200 OK", "stay", "Location: \r\n")}},
      {"/x/y/z", {Response("301 Moved", "", "Location: ../w?k=1\r\n")}},
      {"/x/w?k=1", {Response("200 OK", "W")}},
      {"/303", {Response("303 See Other", "", "Location: /ok\r\n")}},
      {"/no-location", {Response("302 Found", "")}},
      {"/not-modified", {"HTTP/1.1 304 Not Modified\r\n\r\n"}},
      {"/to-https", {Response("302 Found", "", "Location: https://127.0.0.1/\r\n")}},
      {"/cut-body",
       {"HTTP/1.1 302 Found\r\nLocation: /ok\r\nContent-Length: 50\r\n\r\nab", true}},
      {"/chunked-redirect",
       {"HTTP/1.1 302 Found\r\nLocation: /ok\r\nTransfer-Encoding: chunked\r\n\r\n"
        "2\r\nab\r\n0\r\n\r\n"}},
      {"/trailer-redirect",
       {"HTTP/1.1 302 Found\r\nLocation: /ok\r\nTransfer-Encoding: chunked\r\n\r\n"
        "2\r\nab\r\n0\r\nX-Checksum: 1\r\n\r\n"}},
  }));
  struct Row {
    const char* name;
    const char* target;
    // Optional rather than a plain string, so that a row expecting an empty page would differ from
    // a row expecting a failure.
    std::optional<std::string> want;  // nullopt: fails with `code`
    // Read just when `want` is nullopt; the default lets the successful rows leave it out.
    ErrorCode code = ErrorCode::kNetwork;
  };
  // The cut body promises 50 bytes, sends 2 and closes, so the redirect has to be followed on a
  // new connection. The trailer row sends a header line after the last chunk; a client taking it
  // for the start of a new head would lose the Location it had already read.
  const Row kRows[] = {
      {"200 with Location is followed", "/located-200", "OK"},
      {"404 with Location is followed", "/located-404", "OK"},
      {"304 with Location is followed", "/located-304", "OK"},
      {"empty Location is no redirect", "/empty-location", "stay"},
      {"relative Location with dot-dot", "/x/y/z", "W"},
      {"303 is followed", "/303", "OK"},
      {"a body cut short in a redirect is dropped", "/cut-body", "OK"},
      {"a chunked redirect body is dropped", "/chunked-redirect", "OK"},
      {"a chunked redirect's trailer keeps its Location", "/trailer-redirect", "OK"},
      {"304 without Location fails", "/not-modified", std::nullopt,
       ErrorCode::kHttpStatus},
      {"redirect to https fails", "/to-https", std::nullopt, ErrorCode::kUnsupported},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const base::Result<std::string> page = FetchPage(server.Url(row.target), false);
    if (row.want) {
      ASSERT_TRUE(page.has_value()) << page.error().detail;
      EXPECT_EQ(*page, *row.want);
    } else {
      ASSERT_FALSE(page.has_value()) << *page;
      EXPECT_EQ(page.error().code, row.code) << page.error().detail;
    }
  }
}

// A 302 with no Location leaves the target as it was, so the client asks for /loop again until the
// redirect limit ends the fetch with empty text, which counts as success.
TEST(FetchPage, RedirectWithoutLocationRepeatsTheRequestUntilTheFifteenth) {
  ScriptedServer server(Router({{"/loop", {Response("302 Found", "")}}}));
  EXPECT_EQ(FetchPage(server.Url("/loop"), false).value_or("failed"), "");
  EXPECT_EQ(server.Requests().size(), 15u);
}

// The path is /1 to /2 to /3, three requests in both rows. Kept alive they share one connection;
// with "Connection: close" on each reply they need three.
TEST(FetchPage, KeepsOneConnectionWhileHostAndPortStay) {
  struct Row {
    const char* name;
    const char* extra_header;
    int connections;
  };
  const Row kRows[] = {
      {"kept alive", "", 1},
      {"closed when the server says so", "Connection: close\r\n", 3},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // Held as a std::string so that the script can capture its own copy by value and test it for
    // emptiness.
    const std::string extra = row.extra_header;
    ScriptedServer server([extra](ScriptedServer::Connection& connection) {
      while (const std::optional<std::string> request = connection.ReadRequest()) {
        const std::string target = RequestTarget(*request);
        if (target == "/3") {
          connection.Send(Response("200 OK", "third", extra));
        } else {
          connection.Send(Response(
              "302 Found", "",
              "Location: " + std::string(target == "/1" ? "/2" : "/3") + "\r\n" + extra));
        }
        // The server has to act on the header it sent: having announced the close, it leaves after
        // one reply.
        if (!extra.empty()) return;
      }
    });
    EXPECT_EQ(FetchPage(server.Url("/1"), false).value_or("failed"), "third");
    EXPECT_EQ(server.Connections(), row.connections);
  }
}

TEST(FetchPage, RedirectToAnotherHostSendsItsHost) {
  // Built before `origin`, whose reply has to contain this server's port.
  ScriptedServer target(AnswerOnce(Response("200 OK", "there")));
  ScriptedServer origin(AnswerOnce(Response(
      "302 Found", "",
      "Location: http://127.0.0.1:" + std::to_string(target.port()) + "/t\r\n")));
  EXPECT_EQ(FetchPage(origin.Url("/go"), false).value_or("failed"), "there");
  // Stops the test when the request did not arrive, since the next line indexes the log.
  ASSERT_EQ(target.Requests().size(), 1u);
  EXPECT_EQ(target.Requests()[0], ExpectedRequest("/t", target.port()));
}

TEST(FetchPage, ResponseForms) {
  // The length is passed because the bytes contain NULs, at which a constructor taking a C string
  // would stop. It has to agree with the Content-Length of 25 in the row that sends it.
  const std::string gzip_hello(
      "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xcbH\xcd\xc9\xc9\x07\x00"
      "\x86\xa6\x10\x36\x05\x00\x00\x00",
      25);
  // "X-Long: " is 8 bytes, so 16,376 letters make a line of exactly 16,384 without its line end:
  // the longest that is still accepted.
  const std::string long_value(16'384 - std::string("X-Long: ").size(), 'v');
  struct Row {
    const char* name;
    std::string reply;
    std::string want;
  };
  // These replies must all succeed. Those with neither a length nor chunks end their body by the
  // close of the connection. In the chunk row "4;ext=1" means four bytes, the extension being
  // passed over, so "abc" and "defg" join to seven. The row with a Content-Length of 99 would come
  // up short if that number were believed over the chunks.
  const Row kRows[] = {
      {"bare LF line ends", "HTTP/1.1 200 OK\nContent-Length: 3\n\nabc", "abc"},
      {"100 Continue passed over",
       "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok",
       "ok"},
      {"chunks joined",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: "
       "chunked\r\n\r\n3\r\nabc\r\n4;ext=1\r\ndefg\r\n"
       "0\r\n\r\n",
       "abcdefg"},
      {"trailer lines after the chunks are no new response",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n"
       "X-Checksum: 1\r\n\r\n",
       "ab"},
      {"chunked wins over Content-Length",
       "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n"
       "2\r\nab\r\n0\r\n\r\n",
       "ab"},
      {"gzip body comes back compressed",
       "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 25\r\n\r\n" +
           gzip_hello,
       gzip_hello},
      {"Content-Length cut short by the close",
       "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", "abc"},
      {"body until the close", "HTTP/1.1 200 OK\r\n\r\nuntil close", "until close"},
      {"two blanks before the status code", "HTTP/1.1  200 OK\r\n\r\nspaced", "spaced"},
      {"HTTP/1.0 answer", "HTTP/1.0 200 OK\r\n\r\nold", "old"},
      {"204 has no body", "HTTP/1.1 204 No Content\r\n\r\n", ""},
      {"any 2xx is success", Response("299 Odd", "odd"), "odd"},
      {"a header line of 16384 bytes",
       Response("200 OK", "long", "X-Long: " + long_value + "\r\n"), "long"},
      {"NUL bytes kept", Response("200 OK", std::string("a\0b", 3)),
       std::string("a\0b", 3)},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // A server per row, as the reply is fixed when the server is built.
    ScriptedServer server(AnswerOnce(row.reply));
    const base::Result<std::string> page = FetchPage(server.Url("/"), false);
    ASSERT_TRUE(page.has_value()) << page.error().detail;
    EXPECT_EQ(*page, row.want);
  }
}

// The counterpart of ResponseForms: replies that must give an error. Compare the two chunk and
// length cases: a body short of its Content-Length is returned as far as it came, while a chunked
// body that breaks off is a failure.
TEST(FetchPage, Failures) {
  // One letter more than in ResponseForms: 8 + 16,377 = 16,385 bytes, the first length that is
  // refused.
  const std::string long_value(16'385 - std::string("X-Long: ").size(), 'v');
  struct Row {
    const char* name;
    std::string reply;
    ErrorCode code;
    std::string detail;  // empty: not checked
  };
  // The status line row reaches the same 16,385 bytes from a 13-byte start, "HTTP/1.1 200 ", plus
  // 16,372 letters. The 10 MiB row runs into curl's own limit instead, and must come out as
  // kNetwork too. In the 103 row a good 200 follows, but 100 is the interim status passed over, so
  // the fetch fails on the 103.
  const Row kRows[] = {
      {"404", Response("404 Not Found", "gone"), ErrorCode::kHttpStatus,
       "status 404: HTTP/1.1 404 Not Found"},
      {"500 with bare LF", "HTTP/1.1 500 Oops\nContent-Length: 0\n\n",
       ErrorCode::kHttpStatus, "status 500: HTTP/1.1 500 Oops"},
      {"1xx other than 100", "HTTP/1.1 103 Early Hints\r\n\r\n" + Response("200 OK", "x"),
       ErrorCode::kHttpStatus, "status 103: HTTP/1.1 103 Early Hints"},
      {"a header line of 16385 bytes",
       Response("200 OK", "x", "X-Long: " + long_value + "\r\n"), ErrorCode::kNetwork,
       ""},
      // curl itself calls this running out of memory.
      {"a header line of 10 MiB",
       Response("200 OK", "x", "X-Long: " + std::string(10 << 20, 'v') + "\r\n"),
       ErrorCode::kNetwork,
       "a response header line is too long (curl takes at most 100 KiB) (127.0.0.1:"},
      {"a status line of 16385 bytes",
       "HTTP/1.1 200 " + std::string(16'385 - 13, 'k') + "\r\nContent-Length: 0\r\n\r\n",
       ErrorCode::kNetwork, ""},
      {"close before the status line", "", ErrorCode::kNetwork, ""},
      {"close inside the status line", "HTTP/1.1 20", ErrorCode::kNetwork, ""},
      {"close inside the head", "HTTP/1.1 200 OK\r\nContent-Len", ErrorCode::kNetwork,
       ""},
      {"chunked body cut short",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab",
       ErrorCode::kNetwork, ""},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ScriptedServer server(AnswerOnce(row.reply));
    const base::Result<std::string> page = FetchPage(server.Url("/"), false);
    ASSERT_FALSE(page.has_value()) << *page;
    EXPECT_EQ(page.error().code, row.code) << page.error().detail;
    if (!row.detail.empty()) {
      // A prefix, because a detail may go on with the server's port, which is not known when the
      // row is written.
      EXPECT_TRUE(page.error().detail.starts_with(row.detail)) << page.error().detail;
    }
  }
}

// Kept out of the Failures table because just the failure is checked here, not its code.
TEST(FetchPage, StatusLineWithoutANumberFails) {
  ScriptedServer server(AnswerOnce("HTTP/1.1 OK\r\nContent-Length: 0\r\n\r\n"));
  EXPECT_FALSE(FetchPage(server.Url("/"), false).has_value());
}

// Each reply claims charset=gbk, even those holding UTF-8, so the table also shows that the
// conversion follows the argument and not the Content-Type.
TEST(FetchPage, ConvertsFromUtf8OnlyWhenAsked) {
  struct Row {
    const char* name;
    std::string body;
    bool convert;
    std::string want;
  };
  // The emoji has no GBK form and turns into "?", leaving the text around it intact, whereas bytes
  // that are not well-formed UTF-8 empty the whole page. The emoji literal is split before "b"
  // because b is a hex digit: "\x80b" would be read as one escape.
  const Row kRows[] = {
      {"UTF-8 becomes GBK", "<p>\xe4\xb8\xad\xe6\x96\x87</p>", true,
       "<p>\xd6\xd0\xce\xc4</p>"},
      {"emoji becomes ?",
       "a\xf0\x9f\x98\x80"
       "b\xe4\xb8\xad",
       true, "a?b\xd6\xd0"},
      {"a GBK page empties on conversion", "<p>\xd6\xd0\xce\xc4</p>", true, ""},
      {"a GBK page kept byte for byte", "<p>\xd6\xd0\xce\xc4</p>", false,
       "<p>\xd6\xd0\xce\xc4</p>"},
      {"UTF-8 kept byte for byte", "\xe4\xb8\xad", false, "\xe4\xb8\xad"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ScriptedServer server(AnswerOnce(
        Response("200 OK", row.body, "Content-Type: text/html; charset=gbk\r\n")));
    const base::Result<std::string> page = FetchPage(server.Url("/"), row.convert);
    ASSERT_TRUE(page.has_value()) << page.error().detail;
    EXPECT_EQ(*page, row.want);
  }
}

// Most of these URLs point at a live server, so a client that refused after connecting would show
// up in the connection count.
TEST(FetchPage, RefusesHttpsAndUnknownSchemesWithoutConnecting) {
  ScriptedServer server(AnswerOnce(Response("200 OK", "page")));
  const std::string authority = "127.0.0.1:" + std::to_string(server.port());
  // The last element is wrapped in std::string because the loop deduces one type for the whole
  // list; a bare literal beside the strings would not compile.
  for (const std::string& url :
       {"https://" + authority + "/", "HTTPS://" + authority + "/", authority + "/",
        std::string("ftp://127.0.0.1/")}) {
    SCOPED_TRACE(url);
    const base::Result<std::string> page = FetchPage(url, false);
    ASSERT_FALSE(page.has_value());
    EXPECT_EQ(page.error().code, ErrorCode::kUnsupported);
  }
  EXPECT_EQ(server.Connections(), 0);
  // Shows that the server was reachable all along, without which the count of 0 above would prove
  // little.
  EXPECT_EQ(FetchPage("http://" + authority + "/", false).value_or("failed"), "page");
}

TEST(FetchPage, RefusedConnectionFails) {
  const int port = test_socket::FreeLoopbackPort();
  // A port of 0 means that none was found, and the fetch below would then fail for the wrong
  // reason.
  ASSERT_NE(port, 0);
  const base::Result<std::string> page =
      FetchPage("http://127.0.0.1:" + std::to_string(port) + "/", false);
  ASSERT_FALSE(page.has_value());
  EXPECT_EQ(page.error().code, ErrorCode::kNetwork);
}

// The head arrives and promises 10 bytes, then nothing follows. WaitForClose keeps the connection
// open from the server's side, so the failure comes from the client's stall time and not from a
// close.
TEST(FetchPage, StalledBodyFailsAfterTheStallTime) {
  ScriptedServer server([](ScriptedServer::Connection& connection) {
    if (!connection.ReadRequest()) return;
    connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n");
    connection.WaitForClose();
  });
  PageFetchTimes times;
  times.stall = 1s;
  const base::Result<std::string> page = FetchPage(server.Url("/"), false, times);
  ASSERT_FALSE(page.has_value());
  EXPECT_EQ(page.error().code, ErrorCode::kNetwork);
}

// A server that sends a byte every 100 ms never stalls; it once held a fetch for as long
// as it liked. The rule's window is shortened to 1 s here, from 30 s.
TEST(FetchPage, LiveTrickleFailsUnlessTheRuleIsOff) {
  ScriptedServer server([](ScriptedServer::Connection& connection) {
    if (!connection.ReadRequest()) return;
    const std::string body = "a page of twenty b.";
    connection.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                    "\r\n\r\n");
    // The body is 19 bytes, so at 100 ms apiece it takes nearly 2 s, well past the 1 s window, at
    // about 10 bytes/s against the required 1024.
    for (char c : body) {
      connection.Send(std::string(1, c));
      std::this_thread::sleep_for(100ms);
    }
  });
  PageFetchTimes times;
  times.minimum_speed.window = 1s;
  const base::Result<std::string> page = FetchPage(server.Url("/"), false, times);
  ASSERT_FALSE(page.has_value());
  EXPECT_EQ(page.error().code, ErrorCode::kNetwork);
  EXPECT_TRUE(
      page.error().detail.starts_with("slower than 1024 bytes/s averaged over 1 s ("))
      << page.error().detail;

  // Just the rule changes. The same trickle now comes through whole, since gaps of 100 ms stay far
  // below the default stall time of 30 s.
  times.minimum_speed.on = false;
  EXPECT_EQ(FetchPage(server.Url("/"), false, times).value_or("failed"),
            "a page of twenty b.");
}

// The legacy mode turns the minimum speed off; the deadline, shortened here to 1 s from
// a minute, still ends a trickle that would otherwise hold the fetch for as long as the
// server liked.
TEST(FetchPage, TheDeadlineEndsTheWholeCall) {
  ScriptedServer server([](ScriptedServer::Connection& connection) {
    while (connection.ReadRequest()) {
      const std::string body = "a page of twenty b.";
      connection.Send("HTTP/1.1 200 OK\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\n\r\n");
      for (char c : body) {
        connection.Send(std::string(1, c));
        std::this_thread::sleep_for(100ms);
      }
    }
  });
  PageFetchTimes times;
  // Otherwise the minimum speed could end the fetch as well, and the test would not tell which of
  // the two rules did it.
  times.minimum_speed.on = false;
  // The last body byte leaves about 1.8 s after the first, so a deadline of 1 s falls in the
  // middle of the body. The detail below is compared in full and names this floor.
  times.deadline = {.floor = 1s, .bytes_per_second = 0};
  const base::Result<std::string> page = FetchPage(server.Url("/"), false, times);
  ASSERT_FALSE(page.has_value());
  EXPECT_EQ(page.error().code, ErrorCode::kNetwork);
  EXPECT_EQ(page.error().detail, "the transfer ran past its deadline of 1 s");

  // The same slow server with time to spare: the page arrives whole, so the failure above was the
  // deadline's doing.
  times.deadline = {.floor = 60s, .bytes_per_second = 0};
  EXPECT_EQ(FetchPage(server.Url("/"), false, times).value_or("failed"),
            "a page of twenty b.");
}

TEST(FetchPage, StalledRedirectBodyIsGivenUpAndTheRedirectFollowed) {
  // The server never ends the body and closes only when it ends; a client that waited
  // for the close instead of giving up would never see one.
  std::atomic<bool> client_gave_up{false};
  {
    ScriptedServer server([&client_gave_up](ScriptedServer::Connection& connection) {
      if (!connection.ReadRequest()) return;
      // The first connection gets the redirect and the unfinished body. Its remaining 96 bytes
      // never come, so it can't carry another request, and the redirect is followed on a second
      // one, hence the two connections expected below.
      if (connection.index() == 0) {
        connection.Send(
            "HTTP/1.1 302 Found\r\nLocation: /b\r\nContent-Length: 100\r\n\r\npart");
        client_gave_up = connection.WaitForClose();
      } else {
        connection.Send(Response("200 OK", "B"));
      }
    });
    PageFetchTimes times;
    times.redirect_body_wait = 200ms;
    EXPECT_EQ(FetchPage(server.Url("/a"), false, times).value_or("failed"), "B");
    EXPECT_EQ(server.Connections(), 2);
  }
  // Checked after the block has destroyed the server.
  EXPECT_TRUE(client_gave_up);
}

// For "/gone" the size limit is met before the status is reported, so the error is kTooLarge and
// not kHttpStatus. For "/moved" the same amount of data merely ends the reading, and the redirect
// is followed.
TEST(FetchPage, BodiesOver64MiBAreCut) {
  // "/" and "/gone" stream 65 MiB; "/moved" redirects to "/small" behind 65 MiB.
  ScriptedServer server([](ScriptedServer::Connection& connection) {
    const std::optional<std::string> request = connection.ReadRequest();
    if (!request) return;
    const std::string target = RequestTarget(*request);
    if (target == "/small") return connection.Send(Response("200 OK", "small"));
    connection.Send(target == "/moved"  ? "HTTP/1.1 302 Found\r\nLocation: /small\r\n\r\n"
                    : target == "/gone" ? "HTTP/1.1 404 Not Found\r\n\r\n"
                                        : "HTTP/1.1 200 OK\r\n\r\n");
    const std::string block(1 << 20, 'x');
    // 65 blocks of 1 MiB, one more than the limit of 64 MiB. The heads above give no length, so
    // the client can learn the size only by reading.
    for (int i = 0; i < 65; ++i) connection.Send(block);
  });
  for (const char* target : {"/", "/gone"}) {
    SCOPED_TRACE(target);
    const base::Result<std::string> page = FetchPage(server.Url(target), false);
    ASSERT_FALSE(page.has_value());
    EXPECT_EQ(page.error().code, ErrorCode::kTooLarge);
  }
  EXPECT_EQ(FetchPage(server.Url("/moved"), false).value_or("failed"), "small");
}

TEST(FetchPage, IgnoresTheEnvironmentsProxy) {
  ScriptedServer proxy(AnswerOnce(Response("200 OK", "from the proxy")));
  ScriptedServer server(AnswerOnce(Response("200 OK", "direct")));
  // Points at a live server that would answer, so a fetch through the proxy would return "from the
  // proxy" instead of failing in some less clear way.
  SetEnvironmentForTest("http_proxy", proxy.Url(""));
  SetEnvironmentForTest("ALL_PROXY", proxy.Url(""));
  const base::Result<std::string> page = FetchPage(server.Url("/"), false);
  // Cleared before the checks, because the environment belongs to the process and would carry over
  // into later tests.
  SetEnvironmentForTest("http_proxy", "");
  SetEnvironmentForTest("ALL_PROXY", "");
  EXPECT_EQ(page.value_or("failed"), "direct");
  EXPECT_EQ(proxy.Connections(), 0);
}

// Each call gets its own id as a cookie from /set and is redirected to /get, which sends the
// Cookie header back as the page. A store shared between calls would show another call's id, or
// more than one.
TEST(FetchPage, ConcurrentCallsKeepTheirOwnCookies) {
  httplib::Server server;
  server.Get("/set", [](const httplib::Request& request, httplib::Response& response) {
    response.set_header("Set-Cookie", "id=" + request.get_param_value("id"));
    response.set_redirect("/get");
  });
  server.Get("/get", [](const httplib::Request& request, httplib::Response& response) {
    response.set_content(request.get_header_value("Cookie"), "text/plain");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  // Stands before the listener thread is created: an ASSERT returns from the test, and leaving
  // with a thread not yet joined would terminate the process.
  ASSERT_GT(port, 0);
  std::thread listener([&server] { server.listen_after_bind(); });

  constexpr int kThreads = 8;
  constexpr int kCalls = 10;
  // Sized up front, so the outer vector does not move while the threads run, and thread t appends
  // to pages[t] alone; that is why no lock is needed.
  std::vector<std::vector<std::string>> pages(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&pages, port, t] {
      for (int call = 0; call < kCalls; ++call) {
        const std::string id = std::to_string(t) + "-" + std::to_string(call);
        // A failed fetch is stored as "failed", so each thread leaves exactly kCalls entries and
        // the indexing at the end stays in range.
        pages[t].push_back(
            FetchPage("http://127.0.0.1:" + std::to_string(port) + "/set?id=" + id, false)
                .value_or("failed"));
      }
    });
  }
  // The clients finish before the server is stopped, so no fetch is cut off, and the results are
  // read after the joins.
  for (std::thread& thread : threads) thread.join();
  server.stop();
  listener.join();
  // Thread 3's call 7, for example, must have received "id=3-7".
  for (int t = 0; t < kThreads; ++t) {
    for (int call = 0; call < kCalls; ++call)
      EXPECT_EQ(pages[t][call], "id=" + std::to_string(t) + "-" + std::to_string(call));
  }
}

}  // namespace
}  // namespace net
