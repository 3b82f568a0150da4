// net/scripted_server.h: a loopback HTTP server for net's tests that answers with
// whatever bytes a test scripts (bare-LF heads, long lines, early closes, stalls) and
// records every request head exactly as it arrived. Each accepted connection runs the
// script on its own thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace net {

class ScriptedServer {
 public:
  class Connection {
   public:
    Connection(ScriptedServer& server, std::intptr_t fd, int index)
        : server_(server), fd_(fd), index_(index) {}
    // The next request head up to and including its empty line, recorded in the
    // server's Requests(); nullopt when the client closed or 5 s passed without one.
    std::optional<std::string> ReadRequest();
    // Sends all of `bytes`; a peer that went away is ignored.
    void Send(std::string_view bytes);
    // Blocks until the client closes (or 5 s pass), reading and dropping what comes.
    // True when the client closed, false when the 5 s ran out.
    bool WaitForClose();
    // 0 for the first connection the server accepted, 1 for the next, and so on.
    int index() const { return index_; }

   private:
    // True when bytes (or the end) arrive within 5 s; false when they do not or the
    // server is ending.
    bool WaitReadable() const;

    ScriptedServer& server_;
    std::intptr_t fd_;  // a test_socket::Socket
    int index_;
    std::string pending_;
  };
  using Script = std::function<void(Connection&)>;

  // Listens on 127.0.0.1 at a free port. When the script returns, the server closes
  // its side of the connection.
  explicit ScriptedServer(Script script);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `target`.
  std::string Url(std::string_view target) const;
  std::vector<std::string> Requests() const;
  int Connections() const { return accepted_.load(); }

 private:
  void AcceptLoop();
  void Record(std::string request);

  Script script_;
  std::intptr_t listen_fd_ = -1;
  int port_ = 0;
  std::atomic<int> accepted_{0};
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::vector<std::intptr_t> fds_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

// The target of a request head's first line: "/a?b" of "GET /a?b HTTP/1.1".
std::string RequestTarget(const std::string& request);

// A script that plays `bytes` to the first request, then closes.
ScriptedServer::Script AnswerOnce(std::string bytes);

// A complete response with a Content-Length: "HTTP/1.1 <status line>" and `headers`
// (each ending in CR LF), then the body.
std::string Response(std::string_view status, std::string_view body,
                     std::string_view headers = "");

}  // namespace net
