// What the real Chromium asks of the network while it reads a page: only the page's own
// documents and scripts, under a desktop Chrome's name, and no host of its own. The
// pages come from a loopback server the test starts; the case that watches name
// lookups runs in a private network namespace that has nothing but loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/find_program.h"
#include "base/running_as_root.h"
#include "browser/browser_page_source.h"
#include "browser/child_process.h"
#include "tools/loopback_server.h"

extern char** environ;

namespace browser {
namespace {

// One request as the server saw it.
struct Seen {
  std::string host;  // the Host header, without the port
  std::string path;
  std::string user_agent;
  std::string agent_hints;  // Sec-CH-UA
  std::string script_agent;  // navigator.userAgent, as the page's script reported it
};

// The strip of thumbnails a product page shows under its main picture, as <img> and
// a lazy <img> and <picture> sources.
std::string Thumbnails(const std::string& pictures) {
  std::string strip;
  for (int n = 1; n <= 14; ++n) {
    const std::string file = pictures + "/kf/T" + std::to_string(n) + ".jpg_80x80.jpg";
    strip += n % 3 == 0 ? "<picture><source srcset=\"" + file +
                              "_.webp\" type=\"image/webp\">"
                              "<img src=\"" +
                              file + "\"></picture>"
             : n % 3 == 1 ? "<img loading=\"lazy\" src=\"" + file + "\">"
                          : "<img src=\"" + file + "\">";
  }
  return strip;
}

// A product page that names a picture, a background picture, a font, a video and a
// strip of thumbnails on a picture host (and pictures its script asks for), and a
// script on a second host that reports the browser's name back to the page's own host.
class RecordingSite {
 public:
  RecordingSite(std::string page_host, std::string script_host, std::string picture_host)
      : page_host_(std::move(page_host)),
        script_host_(std::move(script_host)),
        picture_host_(std::move(picture_host)) {
    httplib::Server& server = server_.server();
    server.Get("/item/1.html", [this](const httplib::Request&, httplib::Response& response) {
      const std::string pictures = "http://" + picture_host_ + ":" + std::to_string(port_);
      response.set_content(
          "<html><head><style>@font-face{font-family:Shop;src:url(" + pictures +
              "/font.woff2)}body{font-family:Shop}</style>"
              "<script src=\"http://" +
              script_host_ + ":" + std::to_string(port_) +
              "/app.js\"></script></head><body><p>Product</p>"
              "<img src=\"" +
              pictures +
              "/kf/S1.jpg_220x220q75.jpg_.avif\">"
              "<div style=\"background:url(" +
              pictures +
              "/back.png)\">x</div>"
              "<video src=\"" +
              pictures + "/clip.mp4\" autoplay muted></video>" + Thumbnails(pictures) +
              "<script>for (let n = 1; n <= 6; ++n) new Image().src = '" + pictures +
              "/kf/late' + n + '.jpg_80x80.jpg';</script>"
              "</body></html>",
          "text/html");
    });
    server.Get("/app.js", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content("fetch('http://" + page_host_ + ":" + std::to_string(port_) +
                               "/agent?ua=' + encodeURIComponent(navigator.userAgent));",
                           "application/javascript");
    });
    server.set_logger([this](const httplib::Request& request, const httplib::Response&) {
      std::string host = request.get_header_value("Host");
      host = host.substr(0, host.rfind(':'));
      std::lock_guard lock(mutex_);
      seen_.push_back({host, request.path, request.get_header_value("User-Agent"),
                       request.get_header_value("Sec-CH-UA"), request.get_param_value("ua")});
    });
  }

  bool Start() {
    base::Result<int> port = server_.Start(0);
    if (!port) return false;
    port_ = *port;
    return true;
  }

  std::string PageUrl() const {
    return "http://" + page_host_ + ":" + std::to_string(port_) + "/item/1.html";
  }

  std::vector<Seen> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  const std::string page_host_, script_host_, picture_host_;
  tools::LoopbackServer server_{8};
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<Seen> seen_;
};

BrowserOptions Options(std::vector<std::string> extra_args) {
  BrowserOptions options;
  options.extra_args = std::move(extra_args);
  options.page_wait = std::chrono::seconds(20);
  options.api_grace = std::chrono::seconds(2);
  options.command_wait = std::chrono::seconds(15);
  options.profile_folder = (std::filesystem::temp_directory_path() /
                            ("velmar-browser-requests-" + std::to_string(getpid())))
                               .string();
  return options;
}

bool Requested(const std::vector<Seen>& seen, const std::string& path) {
  for (const Seen& one : seen) {
    if (one.path == path) return true;
  }
  return false;
}

// Reads the site's page and checks every request that reached the server.
void ReadAndCheckRequests(RecordingSite& site, const BrowserOptions& options) {
  {
    BrowserPageSource source(options);
    base::Result<BrowserPage> page = source.ReadProductPage(site.PageUrl());
    ASSERT_TRUE(page) << page.error().detail;
    EXPECT_NE(page->html.find("kf/S1.jpg_220x220q75.jpg_.avif"), std::string::npos);
  }
  RemoveFolder(options.profile_folder);
  const std::vector<Seen> seen = site.seen();
  for (const char* path : {"/item/1.html", "/app.js", "/agent"}) {
    EXPECT_TRUE(Requested(seen, path)) << path;
  }
  const std::regex desktop_chrome(R"(Mozilla/5\.0 \(X11; Linux x86_64\) .* Chrome/\d+\.)");
  for (const Seen& one : seen) {
    SCOPED_TRACE(one.host + one.path);
    EXPECT_EQ(one.path.find("/kf/"), std::string::npos) << "a picture was loaded";
    EXPECT_NE(one.path, "/favicon.ico");
    for (const char* kind : {".png", ".woff2", ".mp4", ".webp", ".jpg"}) {
      EXPECT_FALSE(one.path.ends_with(kind)) << "loaded a " << kind;
    }
    EXPECT_TRUE(std::regex_search(one.user_agent, desktop_chrome)) << one.user_agent;
    EXPECT_EQ(one.user_agent.find("Headless"), std::string::npos) << one.user_agent;
    EXPECT_EQ(one.agent_hints.find("Headless"), std::string::npos) << one.agent_hints;
    if (one.path == "/agent") {
      EXPECT_EQ(one.script_agent, one.user_agent);
    }
  }
}

TEST(BrowserRequests, LoadsNoPicturesMediaNorFontsAndNamesItselfAsDesktopChrome) {
  if (FindBrowser().empty()) GTEST_SKIP() << "chromium is not installed";
  RecordingSite site("127.0.0.1", "127.0.0.1", "127.0.0.1");
  ASSERT_TRUE(site.Start());
  ReadAndCheckRequests(site, Options({"--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"}));
}

// The same on a machine whose every processor is busy: the block holds from before the
// first navigation, whatever the order in which the tab's events come in.
TEST(BrowserRequests, LoadsNoPicturesUnderLoad) {
  if (FindBrowser().empty()) GTEST_SKIP() << "chromium is not installed";
  std::atomic<bool> done = false;
  std::vector<std::jthread> load;
  for (unsigned n = 0; n < std::max(2u, std::thread::hardware_concurrency()); ++n) {
    load.emplace_back([&done] {
      // The loop's only work is the load it puts on a processor.
      unsigned long spin = 0;
      while (!done.load(std::memory_order_relaxed)) spin = spin * 33 + 1;
      done.store(done.load() || spin == 0);
    });
  }
  for (int round = 1; round <= 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    RecordingSite site("127.0.0.1", "127.0.0.1", "127.0.0.1");
    ASSERT_TRUE(site.Start());
    ReadAndCheckRequests(
        site, Options({"--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"}));
  }
  done = true;
}

// A name server on 127.0.0.1:53 that records every name asked and answers each address
// question with 127.0.0.1, other questions with no record.
class NameRecorder {
 public:
  ~NameRecorder() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (socket_ >= 0) ::close(socket_);
  }

  bool Start() {
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(53);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (socket_ < 0 ||
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      return false;
    }
    thread_ = std::thread([this] { Serve(); });
    return true;
  }

  std::set<std::string> names() const {
    std::lock_guard lock(mutex_);
    return names_;
  }

 private:
  void Serve() {
    while (!stop_) {
      pollfd wait{socket_, POLLIN, 0};
      if (::poll(&wait, 1, 100) <= 0) continue;
      unsigned char query[512];
      sockaddr_in from{};
      socklen_t from_size = sizeof from;
      const ssize_t got = ::recvfrom(socket_, query, sizeof query, 0,
                                     reinterpret_cast<sockaddr*>(&from), &from_size);
      if (got < 17) continue;
      std::string name;
      std::size_t at = 12;
      while (at < std::size_t(got) && query[at] != 0 && query[at] < 64) {
        const std::size_t length = query[at];
        if (at + 1 + length >= std::size_t(got)) break;
        if (!name.empty()) name += '.';
        for (std::size_t i = 0; i < length; ++i) name += char(std::tolower(query[at + 1 + i]));
        at += 1 + length;
      }
      if (at + 5 > std::size_t(got)) continue;
      const std::size_t question_end = at + 5;
      const bool address_question = query[at + 1] == 0 && query[at + 2] == 1;
      {
        std::lock_guard lock(mutex_);
        names_.insert(name);
      }
      std::vector<unsigned char> answer(query, query + question_end);
      answer[2] = 0x81;  // an answer, recursion was asked for
      answer[3] = 0x80;  // recursion available, no error
      answer[6] = 0;
      answer[7] = address_question ? 1 : 0;
      for (int i = 8; i < 12; ++i) answer[i] = 0;
      if (address_question) {
        const unsigned char record[] = {0xC0, 12, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 127, 0, 0, 1};
        answer.insert(answer.end(), std::begin(record), std::end(record));
      }
      ::sendto(socket_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from),
               from_size);
    }
  }

  int socket_ = -1;
  std::atomic<bool> stop_ = false;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::set<std::string> names_;
};

int Run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

constexpr const char* kInsideVariable = "VELMAR_TEST_IN_PRIVATE_NETWORK";

// Runs this very test again inside a new network namespace whose resolver is
// 127.0.0.1 (ip netns exec puts /etc/netns/<name>/resolv.conf in place of the
// system's), and expects it to pass there.
void RunInPrivateNetwork() {
  if (!base::RunningAsRoot()) GTEST_SKIP() << "making a network namespace takes root";
  const std::string ip = base::FindProgram("ip", "/usr/sbin:/sbin:/usr/bin:/bin");
  if (ip.empty()) GTEST_SKIP() << "ip (iproute2) is not installed";
  const std::string name = "velmar-test-" + std::to_string(getpid());
  if (Run({ip, "netns", "add", name}) != 0) {
    GTEST_SKIP() << "network namespaces cannot be made here (ip netns add failed)";
  }
  const std::filesystem::path settings = "/etc/netns/" + name;
  struct Cleanup {
    std::string ip, name;
    std::filesystem::path settings;
    ~Cleanup() {
      Run({ip, "netns", "delete", name});
      std::error_code ignored;
      std::filesystem::remove_all(settings, ignored);
    }
  } cleanup{ip, name, settings};
  std::filesystem::create_directories(settings);
  std::ofstream(settings / "resolv.conf") << "nameserver 127.0.0.1\noptions timeout:1\n";
  ASSERT_EQ(Run({ip, "netns", "exec", name, ip, "link", "set", "lo", "up"}), 0);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter =
      std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  EXPECT_EQ(Run({ip, "netns", "exec", name, "/usr/bin/env",
                 std::string(kInsideVariable) + "=1", self, filter}),
            0)
      << "the case failed inside the namespace (its output is above)";
}

TEST(BrowserRequests, ResolvesOnlyThePagesOwnHostNames) {
  if (FindBrowser().empty()) GTEST_SKIP() << "chromium is not installed";
  if (std::getenv(kInsideVariable) == nullptr) return RunInPrivateNetwork();
  NameRecorder names;
  ASSERT_TRUE(names.Start()) << "cannot listen on 127.0.0.1:53";
  RecordingSite site("shop.velmar.test", "static.velmar.test", "img.velmar.test");
  ASSERT_TRUE(site.Start());
  // No resolver rules: the browser looks every name up as it would for a user.
  ReadAndCheckRequests(site, Options({}));
  const std::set<std::string> resolved = names.names();
  EXPECT_TRUE(resolved.contains("shop.velmar.test"));
  // A page's host is also asked for its HTTPS record, under "_<port>._https.<host>".
  const std::regex own(R"((_\d+\._https\.)?(shop|static)\.velmar\.test)");
  for (const std::string& name : resolved) {
    EXPECT_TRUE(std::regex_match(name, own)) << "the browser looked up " << name;
  }
}

}  // namespace
}  // namespace browser
