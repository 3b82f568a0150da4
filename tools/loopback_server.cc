#include "tools/loopback_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <string>

namespace tools {

namespace {

std::unique_ptr<httplib::Server> MakeServer(const std::optional<ServerTls>& tls) {
  if (!tls) return std::make_unique<httplib::Server>();
  return std::make_unique<httplib::SSLServer>(tls->cert_file.c_str(),
                                              tls->key_file.c_str());
}

}  // namespace

LoopbackServer::LoopbackServer(std::size_t threads, const std::optional<ServerTls>& tls)
    : server_(MakeServer(tls)) {
  server_->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  // Without it a kept-alive response waits for the delayed ACK of its header segment.
  server_->set_tcp_nodelay(true);
  // A kept-alive connection holds Stop up for this long.
  server_->set_keep_alive_timeout(1);
  // Each harvest thread keeps one connection for all its downloads; the default of 5
  // requests would make it reconnect for every fifth picture.
  server_->set_keep_alive_max_count(1000);
}

LoopbackServer::~LoopbackServer() { Stop(); }

base::Result<int> LoopbackServer::Start(int port,
                                        const std::function<void(int)>& before_serving) {
  if (!server_->is_valid())
    return base::Fail(base::ErrorCode::kInvalidArgument,
                      "the server's certificate or key does not load");
  int listen_socket = -1;
  server_->set_socket_options([&listen_socket](socket_t socket) {
    httplib::default_socket_options(socket);
    listen_socket = socket;
  });
  int bound = -1;
  if (port == 0) {
    bound = server_->bind_to_any_port("127.0.0.1");
  } else if (server_->bind_to_port("127.0.0.1", port)) {
    bound = port;
  }
  if (bound <= 0) {
    return base::Fail(base::ErrorCode::kNetwork,
                      "cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  // cpp-httplib listens with a backlog of 5: when more clients than that connect at
  // once, the kernel drops the extra SYNs and each of those clients waits for its
  // retransmission, a whole second. Listening again only raises the backlog.
  if (listen_socket >= 0) ::listen(listen_socket, SOMAXCONN);
  if (before_serving) before_serving(bound);
  thread_ = std::thread([server = server_.get()] { server->listen_after_bind(); });
  // Bound already, so early connections wait in the backlog; but a stop() that comes
  // before the listen loop has begun is lost, and Stop would then wait for ever.
  for (int waited = 0; !server_->is_running() && waited < 5000; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return bound;
}

void LoopbackServer::Stop() {
  if (!thread_.joinable()) return;
  server_->stop();
  thread_.join();
}

}  // namespace tools
