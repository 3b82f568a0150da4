/*
 * Runs scripted HTTP exchanges over loopback sockets. One thread accepts connections and starts a
 * worker for each, which runs the script; requests read there are recorded in a list shared under
 * the mutex. Sockets stay open until the destructor has stopped and joined all threads.
 */
#include "net/scripted_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace net {
namespace {

constexpr int kWaitMs = 5'000;

// A hangup or error also counts as readable; the recv that follows then reports it.
bool WaitReadable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, kWaitMs) > 0;
}

}  // namespace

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
      // Bytes behind the head stay in pending_ for the next call, which searches them before
      // waiting on the socket.
      pending_.erase(0, end + mark);
      server_.Record(request);
      return request;
    }
    if (!WaitReadable(fd_)) return std::nullopt;
    char buffer[4096];
    const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got <= 0) return std::nullopt;
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
}

void ScriptedServer::Connection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE and could end the
    // test process.
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
}

bool ScriptedServer::Connection::WaitForClose() {
  char buffer[4096];
  while (WaitReadable(fd_)) {
    if (::recv(fd_, buffer, sizeof buffer, 0) <= 0) return true;
  }
  return false;
}

ScriptedServer::ScriptedServer(Script script) : script_(std::move(script)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname below reads back which one.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (listen_fd_ < 0 ||
      ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listen_fd_, 64) != 0 ||
      ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("cannot listen on 127.0.0.1");
  port_ = ntohs(address.sin_port);
  // Started last, since the thread uses the listening socket at once.
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

ScriptedServer::~ScriptedServer() {
  stopping_ = true;
  ::shutdown(listen_fd_, SHUT_RDWR);
  // Once the acceptor has ended, no further sockets or workers can be added.
  acceptor_.join();
  std::vector<std::thread> workers;
  {
    const std::lock_guard lock(mutex_);
    // Wakes workers blocked on their sockets, so the joins need not sit out the full wait.
    for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
    workers.swap(workers_);
  }
  // Joined without the lock, because a worker may still need it in Record.
  for (std::thread& worker : workers) worker.join();
  for (int fd : fds_) ::close(fd);
  ::close(listen_fd_);
}

void ScriptedServer::AcceptLoop() {
  while (!stopping_) {
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // An interrupted call or a client that left early must not end accepting; other errors, such
      // as after shutdown, do.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    const int index = accepted_.fetch_add(1);
    const std::lock_guard lock(mutex_);
    fds_.push_back(fd);
    workers_.emplace_back([this, fd, index] {
      Connection connection(*this, fd, index);
      script_(connection);
      // Only the sending side: the descriptor stays open until the destructor, so its
      // number cannot be reused while the destructor may still shut it down.
      ::shutdown(fd, SHUT_WR);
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
  // For "GET /a?b HTTP/1.1" start is 4 and the length 4. Without a space, npos + 1 wraps to 0 and
  // the whole text is returned.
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
