/*
 * Runs FetchCurrentPage against servers on this machine and checks what the caller gets back as
 * well as what the servers saw. Tests that need the marketplace's names use HostServer, with
 * RoutedTo pointing those names at it and Trusted supplying the certificates; tests about redirect
 * counts, schemes, sizes and proxies use a ScriptedServer by its own address. The reply functions
 * and stream builders stand above the tests that use them. The environment is process-wide state,
 * so the proxy test puts it back when it ends.
 */
#include "net/current_page_fetch.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/fixtures/scripted_server.h"
#include "tests/host_server.h"
#include "tests/test_certificates.h"

namespace net {
namespace {

using base::ErrorCode;
using testing_support::HostServer;
using testing_support::Reply;
using testing_support::SeenRequest;

// The one list behind both the certificates and the routes. A host that Marketplace redirects to
// has to be in it, or the fetch ends at an address with no route.
const std::vector<std::string> kHosts = {"www.aliexpress.com", "de.aliexpress.com",
                                         "login.aliexpress.com"};

// Built on the first call, when kHosts is already initialised, and then shared by the tests, so
// that RoutedTo's ca_file and the servers' certificates come from the same authority.
const testing_support::ScopedCertificates& Trusted() {
  static const testing_support::ScopedCertificates authority(kHosts);
  return authority;
}

// Routes the marketplace's names on 443 to `https` and on 80 to `http` (when given).
TransferOptions RoutedTo(const HostServer& https, const HostServer* http = nullptr) {
  TransferOptions options;
  options.ca_file = Trusted().files().ca_file;
  options.loopback_routes = https.Routes(kHosts, 443);
  // Without `http` port 80 gets no route, so with these options a plain http address fails instead
  // of leaving the machine.
  if (http) {
    for (const LoopbackRoute& route : http->Routes(kHosts, 80))
      options.loopback_routes.push_back(route);
  }
  return options;
}

// A page in UTF-8 with characters GBK lacks: it must come back byte for byte.
const std::string kPage =
    "<html>\xe9\xa1\xb5\xe9\x9d\xa2 \xe2\x9c\x93 \xf0\x9f\x98\x80</html>";

// Today's way in: http answers 301 to https, www sends the client to its country host
// with a locale cookie, and the country host loops back without it.
Reply Marketplace(const SeenRequest& request) {
  // Item pages take this path: www answers 302 and sets the cookie, then de sees the cookie and
  // answers kPage. That is two requests to this server.
  if (request.host == "www.aliexpress.com")
    return Reply{.status = 302,
                 .headers = {{"Location", "https://de.aliexpress.com" + request.target},
                             {"Set-Cookie",
                              "aep_usuc_f=site=deu&region=DE; Domain=.aliexpress.com; "
                              "Path=/"}}};
  // The order matters: the three path checks come before the cookie check, so tests can ask for
  // /punish and /gone directly with no cookie. The robot check's own path begins with
  // "/_____tmd_____", not "/punish", so its redirect does not lead back to itself.
  if (request.host == "de.aliexpress.com") {
    if (request.target.starts_with("/punish"))
      return Reply{.status = 302,
                   .headers = {{"Location", "/_____tmd_____/punish?x5secdata=xyz"}}};
    if (request.target.starts_with("/_____tmd_____/punish"))
      return Reply{.body = "<title>Captcha Interception</title>"};
    if (request.target.starts_with("/gone"))
      return Reply{.status = 404, .body = "<title>404 page</title>"};
    // A client that drops the cookie goes from here to login, to /x on this host, and back here,
    // until the redirect limit fails the fetch. Losing cookies therefore shows up as an error, not
    // as a wrong page.
    if (request.Header("cookie").find("aep_usuc_f=") == std::string::npos)
      return Reply{
          .status = 302,
          .headers = {
              {"Location", "https://login.aliexpress.com/sync_cookie_read.htm?return=" +
                               request.target}}};
    return Reply{.body = kPage};
  }
  if (request.host == "login.aliexpress.com")
    return Reply{.status = 302, .headers = {{"Location", "https://de.aliexpress.com/x"}}};
  // A host outside the three gets a status that no test here expects.
  return Reply{.status = 500};
}

// Keeps the host and the whole target, query included, so the final address can be compared with
// the one first asked for.
Reply ToHttps(const SeenRequest& request) {
  return Reply{.status = 301,
               .headers = {{"Location", "https://" + request.host + request.target}}};
}

// The fetch takes three requests: http www, https www, https de. The fragment "#nav" is not part
// of a request, so the Location values built from the target lack it, and so does the expected
// final address.
TEST(FetchCurrentPage, FollowsTheMarketplacesRedirectsWithTheirCookies) {
  HostServer https(Marketplace, Trusted().server());
  HostServer http(ToHttps);
  const base::Result<CurrentPage> page = FetchCurrentPage(
      "http://www.aliexpress.com/item/1005006180026951.html?spm=a2g0o.x#nav",
      RoutedTo(https, &http));
  ASSERT_TRUE(page.has_value()) << page.error().detail;
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->body, kPage);
  EXPECT_EQ(page->final_url,
            "https://de.aliexpress.com/item/1005006180026951.html?spm=a2g0o.x");

  ASSERT_EQ(http.Requests().size(), 1u);
  const std::vector<SeenRequest> seen = https.Requests();
  // Exactly two requests also proves that the login host was never visited. It is an ASSERT
  // because the lines below index both entries.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].host, "www.aliexpress.com");
  EXPECT_EQ(seen[1].host, "de.aliexpress.com");
  EXPECT_EQ(seen[1].target, "/item/1005006180026951.html?spm=a2g0o.x");
  // Only the name and value come back, without Domain and Path. The leading Domain=.aliexpress.com
  // is what lets a cookie set by www reach de.
  EXPECT_EQ(seen[1].Header("cookie"), "aep_usuc_f=site=deu&region=DE");
}

TEST(FetchCurrentPage, AsksTheWayADesktopBrowserDoes) {
  HostServer https(Marketplace, Trusted().server());
  ASSERT_TRUE(
      FetchCurrentPage("https://www.aliexpress.com/item/1.html", RoutedTo(https)));
  const std::vector<SeenRequest> seen = https.Requests();
  // With no requests the loop below would check nothing and pass. It covers the www request and
  // the redirected one alike, since the headers must go out on every hop.
  ASSERT_FALSE(seen.empty());
  for (const SeenRequest& request : seen) {
    SCOPED_TRACE(request.host + request.target);
    EXPECT_EQ(request.Header("user-agent"), kBrowserUserAgent);
    EXPECT_TRUE(request.Header("user-agent").find("Chrome/") != std::string::npos);
    EXPECT_TRUE(request.Header("accept").starts_with("text/html,"));
    EXPECT_TRUE(request.Header("accept-language").starts_with("en-US"));
    EXPECT_NE(request.Header("accept-encoding").find("gzip"), std::string::npos);
  }
}

// The first row also covers a relative Location, which has to be resolved against the host that
// sent it; the second shows that a 404 arrives as a value with its body.
TEST(FetchCurrentPage, GivesEveryFinalStatusWithItsBodyAndAddress) {
  HostServer https(Marketplace, Trusted().server());
  struct Row {
    const char* name;
    std::string url;
    long status;
    std::string final_url;
    std::string body;
  };
  const Row kRows[] = {
      {"the robot check behind a redirect", "https://de.aliexpress.com/punish/1", 200,
       "https://de.aliexpress.com/_____tmd_____/punish?x5secdata=xyz",
       "<title>Captcha Interception</title>"},
      {"a 404 is no failure here", "https://de.aliexpress.com/gone", 404,
       "https://de.aliexpress.com/gone", "<title>404 page</title>"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const base::Result<CurrentPage> page = FetchCurrentPage(row.url, RoutedTo(https));
    ASSERT_TRUE(page.has_value()) << page.error().detail;
    EXPECT_EQ(page->status, row.status);
    EXPECT_EQ(page->final_url, row.final_url);
    EXPECT_EQ(page->body, row.body);
  }
}

TEST(FetchCurrentPage, TrustsOnlyCertificatesThatVerify) {
  // Carries the same host names as Trusted but comes from a separate authority, so only the
  // signature can be the reason for refusal. `wrong_names` is the reverse: its authority is
  // trusted in its row, and only the names fail to match.
  const testing_support::ScopedCertificates stranger(kHosts);
  const testing_support::ScopedCertificates wrong_names({"shop.example"});
  struct Row {
    const char* name;
    // A reference, so the certificates have to outlive the table; the two locals are declared
    // before it and Trusted's are static.
    const testing_support::ScopedCertificates& server;
    std::string trusted;  // the test CA file the client is given
    bool fetched;
  };
  const Row kRows[] = {
      {"the test authority, trusted", Trusted(), Trusted().files().ca_file, true},
      {"the system store alone", Trusted(), "", false},
      {"signed by an authority nobody trusts", stranger, Trusted().files().ca_file,
       false},
      {"a trusted certificate for other names", wrong_names, wrong_names.files().ca_file,
       false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    HostServer https(Marketplace, row.server.server());
    TransferOptions options = RoutedTo(https);
    // Replaces the CA file that RoutedTo filled in; the empty string in the second row leaves the
    // test authority unknown to the client.
    options.ca_file = row.trusted;
    const base::Result<CurrentPage> page =
        FetchCurrentPage("https://de.aliexpress.com/gone", options);
    EXPECT_EQ(page.has_value(), row.fetched);
    if (!row.fetched && !page) {
      EXPECT_EQ(page.error().code, ErrorCode::kNetwork);
    }
    // A refused certificate must stop the fetch during the handshake, before any request is sent.
    // /gone needs just one request and no cookie, so a good certificate gives exactly 1.
    EXPECT_EQ(https.Requests().size(), row.fetched ? 1u : 0u);
  }
}

// Redirects /r/N to /r/N+1 until N reaches `hops`, then answers the page.
ScriptedServer::Script Hops(int hops) {
  // Captures `hops` by value because the script runs after this function has returned. The loop
  // serves further requests on a connection that is kept open.
  return [hops](ScriptedServer::Connection& connection) {
    while (const std::optional<std::string> request = connection.ReadRequest()) {
      // Dropping the three characters of "/r/" leaves the number: "/r/12" gives 12.
      const int n = std::stoi(RequestTarget(*request).substr(3));
      connection.Send(n < hops
                          ? Response("302 Found", "",
                                     "Location: /r/" + std::to_string(n + 1) + "\r\n")
                          : Response("200 OK", "arrived"));
    }
  };
}

TEST(FetchCurrentPage, FollowsFourteenRedirectsAndFailsAtTheFifteenth) {
  {
    // /r/0 to /r/13 redirect, which makes 14, and /r/14 answers the page.
    ScriptedServer server(Hops(14));
    const base::Result<CurrentPage> page = FetchCurrentPage(server.Url("/r/0"));
    ASSERT_TRUE(page.has_value()) << page.error().detail;
    EXPECT_EQ(page->body, "arrived");
    EXPECT_EQ(page->final_url, server.Url("/r/14"));
  }
  ScriptedServer server(Hops(15));
  const base::Result<CurrentPage> page = FetchCurrentPage(server.Url("/r/0"));
  ASSERT_FALSE(page.has_value());
  EXPECT_EQ(page.error().code, ErrorCode::kNetwork);
  // The requests are /r/0 to /r/14. The answer to the last one is the 15th redirect, so /r/15 is
  // never asked for.
  EXPECT_EQ(server.Requests().size(), 15u);
}

// The first two addresses are refused as given; the third is plain http and is refused only once
// its redirect names file:.
TEST(FetchCurrentPage, SpeaksOnlyHttpAndHttps) {
  ScriptedServer server(
      AnswerOnce(Response("302 Found", "", "Location: file:///etc/passwd\r\n")));
  for (const std::string& url : {std::string("file:///etc/passwd"),
                                 std::string("ftp://127.0.0.1/x"), server.Url("/")}) {
    SCOPED_TRACE(url);
    const base::Result<CurrentPage> page = FetchCurrentPage(url);
    ASSERT_FALSE(page.has_value());
    EXPECT_EQ(page.error().code, ErrorCode::kUnsupported) << page.error().detail;
  }
}

// "页面 ✓ 😀 page", gzip-coded.
const std::string kGzipPage(
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\x7b\xb9\x70\xeb\xcb\xb9\x8b\x14\x1e\xcd"
    "\x99\xac\xf0\x61\xfe\x8c\x06\x85\x82\xc4\xf4\x54\x00\x18\x1b\x86\xa7\x14\x00\x00"
    "\x00",
    41);

// The start of a gzip stream that inflates to `zeros` zero bytes and more: one
// fixed-Huffman block of a literal 0 and then matches of 258 bytes at distance 1. It
// never ends, as a hostile server's need not.
std::string GzipOfZeros(std::int64_t zeros) {
  // The length is given because the header holds zero bytes, at the first of which a plain C
  // string would end.
  std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
  // Bits wait here until eight are gathered, so fewer than eight remain between calls. The first
  // calls put 1, then 1 in two bits, then the first five bits of the literal's code, 00110;
  // together they make the byte 0x63.
  std::uint32_t bits = 0;
  int count = 0;
  const auto put = [&](std::uint32_t value, int width) {  // LSB first
    bits |= value << count;
    count += width;
    while (count >= 8) {
      out.push_back(static_cast<char>(bits & 0xff));
      bits >>= 8;
      count -= 8;
    }
  };
  // Huffman codes go out most significant bit first.
  const auto code = [&](std::uint32_t value, int width) {
    for (int i = width - 1; i >= 0; --i) put((value >> i) & 1, 1);
  };
  put(1, 1);      // the last block
  put(1, 2);      // fixed Huffman codes
  code(0x30, 8);  // the literal 0
  // The literal is the first zero, hence the start at 1. Each turn adds 258 zeros for 13 bits, and
  // the last may overshoot `zeros`.
  for (std::int64_t made = 1; made < zeros; made += 258) {
    code(0xc5, 8);  // length 258
    code(0, 5);     // distance 1
  }
  // Fewer than eight leftover bits may be dropped here, so callers ask for more zeros than the
  // bound they want to cross.
  return out;
}

TEST(FetchCurrentPage, UndoesTheContentCodingWithinTheBound) {
  {
    ScriptedServer server(
        AnswerOnce(Response("200 OK", kGzipPage, "Content-Encoding: gzip\r\n")));
    const base::Result<CurrentPage> page = FetchCurrentPage(server.Url("/"));
    ASSERT_TRUE(page.has_value()) << page.error().detail;
    EXPECT_EQ(page->body, "\xe9\xa1\xb5\xe9\x9d\xa2 \xe2\x9c\x93 \xf0\x9f\x98\x80 page");
  }
  // Some 260 KB on the wire that would grow past 64 MiB in memory.
  ScriptedServer server(
      AnswerOnce(Response("200 OK", GzipOfZeros(kCurrentPageLimit + (1 << 20)),
                          "Content-Encoding: gzip\r\n")));
  // The compressed bytes stay far below the limit, so only PageSink's count of decoded bytes can
  // stop this one. FetchCurrentPage looks at too_large() before the transfer's own error, which
  // gives kTooLarge.
  const base::Result<CurrentPage> page = FetchCurrentPage(server.Url("/"));
  ASSERT_FALSE(page.has_value());
  EXPECT_EQ(page.error().code, ErrorCode::kTooLarge) << page.error().detail;
}

// The announced length is 64 MiB plus one byte, 67108864 + 1, the smallest that is refused. Only
// five bytes follow, so the refusal must come from the announcement and not from counting the
// body.
TEST(FetchCurrentPage, RefusesABodyAnnouncedPast64MiB) {
  ScriptedServer server(
      AnswerOnce("HTTP/1.1 200 OK\r\nContent-Length: 67108865\r\n\r\nstart"));
  const base::Result<CurrentPage> page = FetchCurrentPage(server.Url("/"));
  ASSERT_FALSE(page.has_value());
  EXPECT_EQ(page.error().code, ErrorCode::kTooLarge) << page.error().detail;
}

// Sets an environment variable for one scope; the test's transfers read it.
class ScopedEnv {
 public:
  // Copies the old value before setenv, which may invalidate the pointer getenv returned. Changing
  // the environment is not safe while other threads read it.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  // Kept as a pointer, so the name must outlive the object; the callers here pass literals.
  const char* name_;
  // Empty when the variable was not set at all, which the destructor restores with unsetenv; a
  // variable that was set but blank is put back as blank.
  std::optional<std::string> old_;
};

// The two rows differ in what a proxy is sent: for http the full address in the request line, for
// https a CONNECT with host and port.
TEST(FetchCurrentPage, GoesThroughTheEnvironmentsProxy) {
  struct Row {
    const char* name;
    const char* variable;
    std::string url;
    std::string request_line;  // what the proxy receives
    bool fetched;
  };
  const Row kRows[] = {
      {"http through http_proxy", "http_proxy", "http://www.aliexpress.com/item/1.html",
       "GET http://www.aliexpress.com/item/1.html HTTP/1.1\r\n", true},
      {"https tunnelled through https_proxy", "https_proxy",
       "https://www.aliexpress.com/item/1.html",
       "CONNECT www.aliexpress.com:443 HTTP/1.1\r\n", false},
  };
  // Blanked in both spellings, so that exclusions in the surrounding environment cannot send a
  // request past the proxy.
  const ScopedEnv no_proxy("no_proxy", "");
  const ScopedEnv no_proxy_upper("NO_PROXY", "");
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // The proxy refuses the tunnel: the name it was asked for is all this test needs.
    ScriptedServer proxy(AnswerOnce(row.fetched ? Response("200 OK", "via proxy")
                                                : Response("403 Forbidden", "")));
    // Declared after `proxy`, so the variable is restored before the server it points to goes
    // away, and before the next row.
    const ScopedEnv proxy_variable(row.variable, proxy.Url(""));
    const base::Result<CurrentPage> page = FetchCurrentPage(row.url);
    EXPECT_EQ(page.has_value(), row.fetched);
    if (page) {
      EXPECT_EQ(page->body, "via proxy");
    }
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_TRUE(proxy.Requests()[0].starts_with(row.request_line)) << proxy.Requests()[0];
  }
}

// Each page repeats its own target, so a body handed to the wrong one of the 30 fetches is
// noticed.
TEST(FetchCurrentPage, ConcurrentFetchesOverTls) {
  HostServer https(
      [](const SeenRequest& request) { return Reply{.body = "page " + request.target}; },
      Trusted().server());
  const TransferOptions options = RoutedTo(https);
  constexpr int kThreads = 6;
  constexpr int kCalls = 5;
  // One slot per thread, so the counts need no lock; they are read only after the joins.
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&options, &wrong, t] {
      for (int call = 0; call < kCalls; ++call) {
        const std::string target = "/" + std::to_string(t) + "/" + std::to_string(call);
        const base::Result<CurrentPage> page =
            FetchCurrentPage("https://www.aliexpress.com" + target, options);
        if (!page || page->body != "page " + target) ++wrong[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
}

}  // namespace
}  // namespace net
