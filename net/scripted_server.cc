#include "net/scripted_server.h"

#include <stdexcept>

#include "net/test_socket.h"

namespace net {
namespace {

namespace socket = test_socket;

constexpr int kWaitMs = 5'000;
// How often waiting threads look whether the server is ending. A blocked accept or
// poll cannot be woken the same way on every system (Linux: shutdown, which Windows
// ignores for a waiting thread; Windows: closing the socket, which on Linux does not
// wake it), so no thread waits for long at a time.
constexpr int kSliceMs = 20;

}  // namespace

bool ScriptedServer::Connection::WaitReadable() const {
  for (int waited = 0; waited < kWaitMs; waited += kSliceMs) {
    if (socket::WaitReadable(fd_, kSliceMs)) return true;
    if (server_.stopping_) return false;
  }
  return false;
}

std::optional<std::string> ScriptedServer::Connection::ReadRequest() {
  while (true) {
    std::size_t end = pending_.find("\r\n\r\n");
    std::size_t mark = 4;
    if (end == std::string::npos) {
      end = pending_.find("\n\n");
      mark = 2;
    }
    if (end != std::string::npos) {
      std::string request = pending_.substr(0, end + mark);
      pending_.erase(0, end + mark);
      server_.Record(request);
      return request;
    }
    if (!WaitReadable()) return std::nullopt;
    char buffer[4096];
    const long got = socket::Receive(fd_, buffer, sizeof buffer);
    if (got <= 0) return std::nullopt;
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
}

void ScriptedServer::Connection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    const long sent = socket::Send(fd_, bytes.data(), bytes.size());
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

bool ScriptedServer::Connection::WaitForClose() {
  char buffer[4096];
  while (WaitReadable()) {
    if (socket::Receive(fd_, buffer, sizeof buffer) <= 0) return true;
  }
  return false;
}

ScriptedServer::ScriptedServer(Script script) : script_(std::move(script)) {
  listen_fd_ = socket::ListenOnLoopback(&port_);
  if (listen_fd_ == socket::kNoSocket)
    throw std::runtime_error("cannot listen on 127.0.0.1");
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

ScriptedServer::~ScriptedServer() {
  stopping_ = true;
  acceptor_.join();
  std::vector<std::thread> workers;
  {
    const std::lock_guard lock(mutex_);
    for (socket::Socket fd : fds_) socket::ShutdownBoth(fd);
    workers.swap(workers_);
  }
  for (std::thread& worker : workers) worker.join();
  for (socket::Socket fd : fds_) socket::Close(fd);
  socket::Close(listen_fd_);
}

void ScriptedServer::AcceptLoop() {
  while (!stopping_) {
    if (!socket::WaitReadable(listen_fd_, kSliceMs)) continue;
    const socket::Socket fd = socket::Accept(listen_fd_);
    if (fd == socket::kNoSocket) return;
    const int index = accepted_.fetch_add(1);
    const std::lock_guard lock(mutex_);
    fds_.push_back(fd);
    workers_.emplace_back([this, fd, index] {
      Connection connection(*this, fd, index);
      script_(connection);
      // Only the sending side: the socket stays open until the destructor, so its
      // number cannot be reused while the destructor may still shut it down.
      socket::ShutdownSending(fd);
    });
  }
}

void ScriptedServer::Record(std::string request) {
  const std::lock_guard lock(mutex_);
  requests_.push_back(std::move(request));
}

std::string ScriptedServer::Url(std::string_view target) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(target);
}

std::vector<std::string> ScriptedServer::Requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

std::string RequestTarget(const std::string& request) {
  const std::size_t start = request.find(' ') + 1;
  return request.substr(start, request.find(' ', start) - start);
}

ScriptedServer::Script AnswerOnce(std::string bytes) {
  return [bytes = std::move(bytes)](ScriptedServer::Connection& connection) {
    if (connection.ReadRequest()) connection.Send(bytes);
  };
}

std::string Response(std::string_view status, std::string_view body,
                     std::string_view headers) {
  return "HTTP/1.1 " + std::string(status) +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
         std::string(headers) + "\r\n" + std::string(body);
}

}  // namespace net
