// tests/host_server.h: a loopback server, plain HTTP or TLS, that stands in for real
// hosts: it answers every request through the test's handler, which sees the Host the
// client asked for, and records each request. Routes() gives the transfer options'
// routes that send those host names here, so no name is ever looked up.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/transfer_options.h"
#include "tools/loopback_server.h"

namespace testing_support {

struct SeenRequest {
  std::string method;  // "GET", or "HEAD" (answered like a GET, without the body)
  std::string host;    // the Host header without its port, lower case
  std::string target;  // path and query as sent
  std::map<std::string, std::string> headers;  // names in lower case

  // The header's value; empty when it was not sent.
  std::string Header(const std::string& lower_name) const;
};

struct Reply {
  int status = 200;
  std::string body{};
  std::string content_type = "text/html; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> headers{};  // Location, Set-Cookie...
};

class HostServer {
 public:
  // Runs `handler` on the server's threads, several at once. With `tls` the server
  // speaks https only. Listens on 127.0.0.1 at a free port until destroyed; aborts the
  // test when it cannot.
  explicit HostServer(std::function<Reply(const SeenRequest&)> handler,
                      std::optional<tools::ServerTls> tls = std::nullopt);
  ~HostServer();

  int port() const { return port_; }
  std::vector<SeenRequest> Requests() const;
  // Sends each of `hosts` on `port` (443, 80, or 0 for any) to this server.
  std::vector<net::LoopbackRoute> Routes(const std::vector<std::string>& hosts,
                                         int port) const;

 private:
  std::function<Reply(const SeenRequest&)> handler_;
  std::unique_ptr<tools::LoopbackServer> server_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<SeenRequest> requests_;
};

}  // namespace testing_support
