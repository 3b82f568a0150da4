// tools/loopback_server.h: a cpp-httplib server on 127.0.0.1, run from a thread of its
// own and set up for what a harvest does to it: many products at once, each keeping
// one connection alive for all its downloads. The demo store and the tests' route
// server both stand on it.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/result.h"

namespace httplib {
class Server;
}

namespace tools {

// A certificate and its private key, PEM files, for a server that speaks https.
struct ServerTls {
  std::string cert_file;
  std::string key_file;
};

class LoopbackServer {
 public:
  // `threads` serve requests at once; a client beyond that waits for a free one. With
  // `tls` the server speaks https only; Start fails when its files do not load.
  explicit LoopbackServer(std::size_t threads,
                          const std::optional<ServerTls>& tls = std::nullopt);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Set the handlers here before Start.
  httplib::Server& server() { return *server_; }

  // Listens on 127.0.0.1:`port` (0 picks a free port), calls `before_serving` with the
  // port (for content that names it), and returns the port once requests are served.
  base::Result<int> Start(int port, const std::function<void(int)>& before_serving = {});
  // Stops serving and waits for the server thread; also done by the destructor.
  void Stop();

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
};

}  // namespace tools
