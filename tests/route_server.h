// tests/route_server.h: a loopback HTTP server whose answers a test sets path by path.
// A HEAD request (the transfer loop's warm-up) is answered like a GET without the body,
// and kept apart: Hits, WaitForHits and Requests count the GETs alone, the requests
// for a body, Heads and WaitForHeads the HEADs, and Seen lists both.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "tools/loopback_server.h"

namespace testing_support {

class RouteServer {
 public:
  struct Answer {
    int status = 200;
    std::string body;
    std::string content_type = "text/html";
    // The answer waits this long before it is sent, or until the server is being
    // destroyed, when it ends at once without an answer.
    int delay_ms = 0;
    // The answer waits until the test calls Release(path), or until the server is
    // being destroyed, when it ends at once without an answer: a gate that holds a
    // client in mid-request for as long as the test needs, however slow the machine.
    bool held = false;
    // Header lines sent beside the content type: a Location, a Content-Encoding.
    std::vector<std::pair<std::string, std::string>> headers = {};
  };

  // Listens on 127.0.0.1 at a free port until destroyed.
  RouteServer();
  ~RouteServer();

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string Url(const std::string& path) const;
  // Answers GET and HEAD `path` (without query) with `answer`; any other path gets a
  // 404.
  void Set(const std::string& path, Answer answer);
  // How many GET requests reached `path`.
  int Hits(const std::string& path) const;
  // Blocks until `count` requests have reached `path`. False only when that has not
  // happened within minutes: a bound that catches a hang, never a measure of speed.
  bool WaitForHits(const std::string& path, int count) const;
  // The same for requests to any of `paths`, counted together.
  bool WaitForHits(const std::vector<std::string>& paths, int count) const;
  // Lets the held answers of `path` go, those waiting and any still to come.
  void Release(const std::string& path);
  // The path of every GET request, in the order they arrived.
  std::vector<std::string> Requests() const;
  // When each of them arrived, in the same order.
  std::vector<std::chrono::steady_clock::time_point> Arrivals() const;

  struct SeenRequest {
    std::string method;  // "GET" or "HEAD"
    std::string path;
  };
  // Every request, HEAD included, in the order they arrived.
  std::vector<SeenRequest> Seen() const;
  // How many HEAD requests reached `path`.
  int Heads(const std::string& path) const;
  // Blocks until `count` HEAD requests have reached `path`, with WaitForHits's bound.
  bool WaitForHeads(const std::string& path, int count) const;

 private:
  std::unique_ptr<tools::LoopbackServer> server_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::map<std::string, int> hits_;
  std::vector<std::string> requests_;
  std::vector<std::chrono::steady_clock::time_point> arrivals_;
  std::vector<SeenRequest> seen_;
  int HeadsLocked(const std::string& path) const;  // mutex_ held
  std::map<std::string, bool> released_;
  bool stopping_ = false;
  // Signalled on every request, release and the server's end.
  mutable std::condition_variable changed_;
};

}  // namespace testing_support
