#include "tests/route_server.h"

#include <httplib.h>

#include <utility>

namespace testing_support {

RouteServer::RouteServer() : server_(std::make_unique<httplib::Server>()) {
  // Without it a keep-alive response waits for the delayed ACK of its header segment.
  server_->set_tcp_nodelay(true);
  // A kept-alive connection holds stop() up for this long.
  server_->set_keep_alive_timeout(1);
  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    ++hits_[request.path];
    const auto found = answers_.find(request.path);
    if (found == answers_.end()) {
      response.status = 404;
      response.set_content("not found", "text/plain");
      return;
    }
    response.status = found->second.status;
    response.set_content(found->second.body, found->second.content_type.c_str());
  });
  port_ = server_->bind_to_any_port("127.0.0.1");
  // Bound before the thread starts: early connections wait in the backlog.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
}

RouteServer::~RouteServer() {
  server_->stop();
  thread_.join();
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
