#include "net/curl_transfer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>

#include "net/current_page_fetch.h"
#include "net/fetch_raw.h"
#include "net/transfer_loop.h"
#include "tests/file_bytes.h"
#include "tests/fixtures/scripted_server.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/host_server.h"
#include "tests/test_certificates.h"

namespace net {
namespace {

// Throws from the callback named by `where`, the way an allocation can fail there.
class ThrowingSink : public TransferSink {
 public:
  enum class Where { kHeader, kBody };
  explicit ThrowingSink(Where where) : where_(where) {}
  void OnHeaderLine(std::string_view) override {
    if (where_ == Where::kHeader) throw std::bad_alloc();
  }
  bool OnBody(long, std::string_view) override {
    if (where_ == Where::kBody) throw std::bad_alloc();
    return true;
  }

 private:
  Where where_;
};

class CollectingSink : public TransferSink {
 public:
  void OnHeaderLine(std::string_view) override {}
  bool OnBody(long, std::string_view bytes) override {
    // A body may arrive in several pieces, so each is appended.
    body.append(bytes);
    return true;
  }
  std::string body;
};

TEST(Transfer, ASinksExceptionComesOutAndLeavesTheHandleUsable) {
  // The server keeps answering on one connection, so a transfer that reuses the connection is
  // served as well as one that opens its own.
  ScriptedServer server([](ScriptedServer::Connection& connection) {
    while (connection.ReadRequest()) connection.Send(Response("200 OK", "page"));
  });
  struct Row {
    const char* name;
    ThrowingSink::Where where;
  };
  const Row kRows[] = {{"in a header line", ThrowingSink::Where::kHeader},
                       {"in the body", ThrowingSink::Where::kBody}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ThrowingSink throwing(row.where);
    EXPECT_THROW(Transfer(server.Url("/"), TransferSpec{}, throwing), std::bad_alloc);

    // A fresh sink on the same thread, straight after the throw: status 200 and exactly "page"
    // show that the failed call left nothing behind that disturbs the next.
    CollectingSink collecting;
    const base::Result<long> again =
        Transfer(server.Url("/"), TransferSpec{}, collecting);
    // An ASSERT, because the next line dereferences the result.
    ASSERT_TRUE(again.has_value()) << again.error().detail;
    EXPECT_EQ(*again, 200);
    EXPECT_EQ(collecting.body, "page");
  }
}

using base::ErrorCode;
using testing_support::HostServer;
using testing_support::Reply;
using testing_support::SeenRequest;

// The three routes of a harvest, each as a function of (url, options) that gives the
// transfer's failure, if any.
struct Route {
  const char* name;
  // An empty optional means the fetch succeeded.
  std::function<std::optional<base::Error>(const std::string&, const TransferOptions&)>
      fetch;
};

const Route kRoutes[] = {
    {"product page",
     [](const std::string& url, const TransferOptions& options) {
       const base::Result<CurrentPage> page = FetchCurrentPage(url, options);
       return page ? std::nullopt : std::optional(page.error());
     }},
    {"description page",
     [](const std::string& url, const TransferOptions& options) {
       return FetchRawText(url, false, options).error;
     }},
    {"picture",
     [](const std::string& url, const TransferOptions& options) {
       const testing_support::TempFolder folder("route_");
       const std::string path = (folder / "picture.jpg").string();
       const base::Result<void> stored =
           TransferLoop::Shared()
               .Download(DownloadOrder{.url = url, .path = path, .options = options})
               .get();
       std::filesystem::remove(path);
       return stored ? std::nullopt : std::optional(stored.error());
     }},
};

// A name the system resolves to this machine, so that a lookup the routes failed to
// stop would show as a connection to `server`.
std::string LocalhostUrl(const ScriptedServer& server, const std::string& target) {
  return "http://localhost:" + std::to_string(server.port()) + target;
}

TEST(TransferRoutes, AHostOutsideTheRoutesIsNeverLookedUp) {
  ScriptedServer local([](ScriptedServer::Connection& connection) {
    while (connection.ReadRequest()) connection.Send(Response("200 OK", "reached"));
  });
  // Without routes the name resolves and reaches the server: the check below means
  // something.
  ASSERT_FALSE(kRoutes[1].fetch(LocalhostUrl(local, "/"), TransferOptions{}));
  // The baseline for the last check of this test: this one connection is the only one `local`
  // should ever see.
  ASSERT_EQ(local.Connections(), 1);

  // "/away" redirects to a host no route names, "/port" to the routed name on 8080 while its route
  // covers port 80 only. Both first requests are allowed, so the refusal has to come from the
  // check on the Location.
  HostServer routed([&local](const SeenRequest& request) {
    if (request.target == "/away")
      return Reply{.status = 302, .headers = {{"Location", LocalhostUrl(local, "/x")}}};
    if (request.target == "/port")
      return Reply{.status = 302,
                   .headers = {{"Location", "http://www.aliexpress.com:8080/"}}};
    return Reply{.body = "routed"};
  });
  TransferOptions options;
  options.loopback_routes = routed.Routes({"www.aliexpress.com"}, 80);
  struct Row {
    const char* name;
    std::string url;
  };
  const Row kRows[] = {
      {"first request", LocalhostUrl(local, "/")},
      {"behind a redirect", "http://www.aliexpress.com/away"},
      {"a routed name on another port", "http://www.aliexpress.com:8080/"},
      {"a routed name redirecting to another port", "http://www.aliexpress.com/port"},
      {"a host the routes do not name", "http://ae01.alicdn.com/kf/a.jpg"},
  };
  for (const Route& route : kRoutes) {
    for (const Row& row : kRows) {
      SCOPED_TRACE(std::string(route.name) + ", " + row.name);
      const std::optional<base::Error> error = route.fetch(row.url, options);
      // An ASSERT, because the error is dereferenced next.
      ASSERT_TRUE(error.has_value());
      EXPECT_EQ(error->code, ErrorCode::kUnsupported) << error->detail;
    }
    SCOPED_TRACE(route.name);
    // The allowed cases, without which a fetch that refused everything would pass the rows above.
    // The second needs no route: a 127.x.x.x literal is let through on any port.
    EXPECT_FALSE(route.fetch("http://www.aliexpress.com/page", options));
    EXPECT_FALSE(route.fetch(
        "http://127.0.0.1:" + std::to_string(routed.port()) + "/literal", options));
  }
  // Still the baseline connection: none of the refused fetches, three routes by five rows, got as
  // far as connecting.
  EXPECT_EQ(local.Connections(), 1);
}

TEST(TransferRoutes, RoutedTransfersIgnoreTheProxyEnvironment) {
  ScriptedServer proxy(AnswerOnce(Response("200 OK", "via proxy")));
  HostServer routed([](const SeenRequest&) { return Reply{.body = "direct"}; });
  ::setenv("http_proxy", proxy.Url("").c_str(), 1);
  TransferOptions options;
  // Port 0 makes the route cover every port of the host.
  options.loopback_routes = routed.Routes({"www.aliexpress.com"}, 0);
  const RawFetch fetch = FetchRawText("http://www.aliexpress.com/", false, options);
  ::unsetenv("http_proxy");
  // The body names the server that answered: "via proxy" here would mean the environment had won
  // over the route.
  EXPECT_EQ(fetch.text, "direct");
  EXPECT_EQ(proxy.Connections(), 0);
}

// The cookies of a Cookie header, sorted: curl's order among cookies of one path is
// its own.
std::vector<std::string> CookiesOf(const std::string& header) {
  std::vector<std::string> cookies;
  for (std::size_t start = 0; start < header.size();) {
    // For the last cookie find returns npos, which min cuts to the header's length; start then
    // lands past the end and the loop stops. "b=2; a=1" is cut at 3 and 8 and comes back as
    // {"a=1", "b=2"}. An empty header gives an empty list.
    const std::size_t end = std::min(header.find("; ", start), header.size());
    cookies.push_back(header.substr(start, end - start));
    start = end + 2;
  }
  std::sort(cookies.begin(), cookies.end());
  return cookies;
}

using testing_support::ReadFile;

TEST(TransferCookieFile, SendsEachCookieToTheHostsItBelongsToOnEveryRoute) {
  const std::vector<std::string> hosts = {"www.aliexpress.com", "de.aliexpress.com",
                                          "ae01.alicdn.com",
                                          "aeproductsourcesite.alicdn.com"};
  const testing_support::ScopedCertificates certificates(hosts);
  const auto answer = [](const SeenRequest& request) {
    if (request.target == "/to-cdn")
      return Reply{.status = 302,
                   .headers = {{"Location", "https://ae01.alicdn.com/kf/b.jpg"}}};
    // A response's own cookie must not reach the file.
    return Reply{.body = "x", .headers = {{"Set-Cookie", "fresh=1; Path=/"}}};
  };
  HostServer https(answer, certificates.server());
  HostServer http(answer);
  const testing_support::TempFolder folder("cookies_");
  const std::filesystem::path file = folder / "cookies.txt";
  const std::string cookies =
      "# Netscape HTTP Cookie File\n"
      ".aliexpress.com\tTRUE\t/\tTRUE\t0\tx5sec\tpassed\n"
      "www.aliexpress.com\tFALSE\t/\tFALSE\t0\twww_only\tw\n"
      "#HttpOnly_.aliexpress.com\tTRUE\t/\tFALSE\t0\txman_t\th\n"
      ".aliexpress.com\tTRUE\t/\tFALSE\t1\texpired\tgone\n"
      ".alicdn.com\tTRUE\t/kf\tFALSE\t0\tcdn\tc\n"
      ".example.com\tTRUE\t/\tFALSE\t0\telsewhere\te\n";
  std::ofstream(file, std::ios::binary) << cookies;

  TransferOptions options;
  options.cookies = LoadedCookies::Read(file.string()).value();
  options.ca_file = certificates.files().ca_file;
  options.loopback_routes = https.Routes(hosts, 443);
  for (const net::LoopbackRoute& route : http.Routes(hosts, 80))
    options.loopback_routes.push_back(route);

  struct Row {
    const Route& route;
    std::string url;
    std::vector<std::string> cookies;  // as the server receives them, sorted
    std::size_t requests = 1;          // the last one's cookies count
  };
  const Row kRows[] = {
      {kRoutes[0],
       "https://www.aliexpress.com/item/1.html",
       {"www_only=w", "x5sec=passed", "xman_t=h"}},
      {kRoutes[0], "https://de.aliexpress.com/item/1.html", {"x5sec=passed", "xman_t=h"}},
      {kRoutes[0], "http://www.aliexpress.com/item/1.html", {"www_only=w", "xman_t=h"}},
      {kRoutes[1], "https://aeproductsourcesite.alicdn.com/desc.htm", {}},
      {kRoutes[2], "https://ae01.alicdn.com/kf/a.jpg", {"cdn=c"}},
      {kRoutes[2], "https://ae01.alicdn.com/other/a.jpg", {}},
      // The file's cookies of a host first reached behind a redirect go there too.
      {kRoutes[0], "https://www.aliexpress.com/to-cdn", {"cdn=c"}, 2},
      {kRoutes[2], "https://www.aliexpress.com/to-cdn", {"cdn=c"}, 2},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(row.route.name) + " " + row.url);
    const std::size_t before = https.Requests().size() + http.Requests().size();
    const std::optional<base::Error> error = row.route.fetch(row.url, options);
    EXPECT_FALSE(error.has_value()) << error->detail;
    std::vector<SeenRequest> seen = https.Requests();
    for (const SeenRequest& request : http.Requests()) seen.push_back(request);
    ASSERT_EQ(seen.size(), before + row.requests);
    const bool secure = row.url.starts_with("https");
    const SeenRequest last = secure ? https.Requests().back() : http.Requests().back();
    EXPECT_EQ(CookiesOf(last.Header("cookie")), row.cookies);
  }
  EXPECT_EQ(ReadFile(file), cookies);
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace net
