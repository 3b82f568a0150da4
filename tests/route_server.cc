/*
 * Serves canned answers over loopback HTTP and records the requests that arrive, so a test can
 * steer a client and wait for its progress. One catch-all handler logs each request, looks up its
 * path and may then pause for a delay or a gate before it answers. The handler and the test's
 * calls share the tables under one mutex, and one condition variable wakes both the tests waiting
 * for requests and the handlers waiting to answer.
 */
#include "tests/route_server.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace testing_support {

RouteServer::RouteServer() : server_(std::make_unique<tools::LoopbackServer>(16)) {
  // httplib passes HEAD requests to GET handlers too, so this one pattern sees both methods.
  server_->server().Get(
      ".*", [this](const httplib::Request& request, httplib::Response& response) {
        Answer answer;
        {
          std::lock_guard lock(mutex_);
          seen_.push_back({request.method, request.path});
          if (request.method != "HEAD") {
            ++hits_[request.path];
            requests_.push_back(request.path);
            arrivals_.push_back(std::chrono::steady_clock::now());
          }
          // Signalled before the answer is looked up, so a test can wait for a request that is
          // still held, or that ends in a 404, and then act.
          changed_.notify_all();
          const auto found = answers_.find(request.path);
          if (found == answers_.end()) {
            response.status = 404;
            response.set_content("not found", "text/plain");
            return;
          }
          // Copied under the lock, so a Set during the waits below changes later requests, not
          // this one.
          answer = found->second;
        }
        // The waits release the lock: other requests are answered meanwhile. The
        // destructor ends them, so a test that abandons a slow or held answer does not
        // wait it out.
        if (answer.delay_ms > 0) {
          std::unique_lock lock(mutex_);
          // True means the server is stopping; false means the delay ran out. Wake-ups for other
          // requests do not shorten it.
          if (changed_.wait_for(lock, std::chrono::milliseconds(answer.delay_ms),
                                [this] { return stopping_; })) {
            response.status = 503;
            return;
          }
        }
        if (answer.held) {
          std::unique_lock lock(mutex_);
          // Comes after the delay, so an answer with both waits for both. A path not yet released
          // is entered here as false.
          changed_.wait(lock, [&] { return stopping_ || released_[request.path]; });
          if (stopping_) {
            response.status = 503;
            return;
          }
        }
        response.status = answer.status;
        for (const auto& [name, value] : answer.headers) response.set_header(name, value);
        response.set_content(answer.body, answer.content_type.c_str());
      });
  port_ = server_->Start(0).value();
}

// Stopped before the answers go: a request still in flight reads them.
RouteServer::~RouteServer() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that a handler about to sleep cannot miss the change.
    stopping_ = true;
  }
  changed_.notify_all();
  server_->Stop();
}

std::string RouteServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void RouteServer::Set(const std::string& path, Answer answer) {
  std::lock_guard lock(mutex_);
  answers_[path] = std::move(answer);
}

int RouteServer::Hits(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto found = hits_.find(path);
  return found == hits_.end() ? 0 : found->second;
}

}  // namespace testing_support

namespace testing_support {

bool RouteServer::WaitForHits(const std::string& path, int count) const {
  return WaitForHits(std::vector<std::string>{path}, count);
}

bool RouteServer::WaitForHits(const std::vector<std::string>& paths, int count) const {
  std::unique_lock lock(mutex_);
  // On a timeout this returns the condition's last value. With 2 hits on one path and 1 on
  // another, a count of 3 is met.
  return changed_.wait_for(lock, std::chrono::minutes(3), [&] {
    int hits = 0;
    for (const std::string& path : paths) {
      const auto found = hits_.find(path);
      if (found != hits_.end()) hits += found->second;
    }
    return hits >= count;
  });
}

void RouteServer::Release(const std::string& path) {
  {
    std::lock_guard lock(mutex_);
    // Never reset, so the gate stays open for this path even if Set gives it a new held answer.
    released_[path] = true;
  }
  changed_.notify_all();
}

std::vector<std::string> RouteServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<std::chrono::steady_clock::time_point> RouteServer::Arrivals() const {
  std::lock_guard lock(mutex_);
  return arrivals_;
}

std::vector<RouteServer::SeenRequest> RouteServer::Seen() const {
  std::lock_guard lock(mutex_);
  return seen_;
}

int RouteServer::Heads(const std::string& path) const {
  std::lock_guard lock(mutex_);
  return HeadsLocked(path);
}

bool RouteServer::WaitForHeads(const std::string& path, int count) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::minutes(3),
                           [&] { return HeadsLocked(path) >= count; });
}

// Takes no lock itself: WaitForHeads calls it from a condition that runs with mutex_ held, and
// locking a std::mutex twice in one thread is undefined.
int RouteServer::HeadsLocked(const std::string& path) const {
  return static_cast<int>(
      std::count_if(seen_.begin(), seen_.end(), [&](const SeenRequest& seen) {
        return seen.method == "HEAD" && seen.path == path;
      }));
}

}  // namespace testing_support
