/*
 * Turns each GET or HEAD, whatever its path, into a SeenRequest, logs it, and answers with what
 * the handler returns. The handler is registered before the server starts, so the first connection
 * already finds it. Server threads share the request log with the test's thread, so both sides
 * take the mutex.
 */
#include "tests/host_server.h"

#include <httplib.h>

#include <cstdlib>
#include <iostream>

#include "text/ascii_case.h"

namespace testing_support {

std::string SeenRequest::Header(const std::string& lower_name) const {
  const auto found = headers.find(lower_name);
  return found == headers.end() ? std::string() : found->second;
}

HostServer::HostServer(std::function<Reply(const SeenRequest&)> handler,
                       std::optional<tools::ServerTls> tls)
    : handler_(std::move(handler)),
      server_(std::make_unique<tools::LoopbackServer>(8, tls)) {
  server_->server().Get(
      ".*", [this](const httplib::Request& request, httplib::Response& response) {
        SeenRequest seen;
        // A header sent twice keeps only the last value visited, since the map holds one per name.
        for (const auto& [name, value] : request.headers)
          seen.headers[text::AsciiLowered(name)] = value;
        seen.host = text::AsciiLowered(seen.Header("host"));
        // "shop.example:8443" becomes "shop.example". A bracketed IPv6 host is left whole, port
        // included, because in "[::1]" the last colon belongs to the address.
        if (const std::size_t colon = seen.host.rfind(':');
            colon != std::string::npos && seen.host.find(']') == std::string::npos)
          seen.host.resize(colon);
        seen.method = request.method;
        seen.target = request.target;
        {
          // Logged before the handler runs, so a client holding its reply finds its request in
          // Requests(). The lock ends here, letting handlers overlap and call Requests()
          // themselves.
          std::lock_guard lock(mutex_);
          requests_.push_back(seen);
        }
        const Reply reply = handler_(seen);
        response.status = reply.status;
        for (const auto& [name, value] : reply.headers) response.set_header(name, value);
        response.set_content(reply.body, reply.content_type.c_str());
      });
  // Port 0 asks for a free port; the result is the one obtained.
  base::Result<int> port = server_->Start(0);
  if (!port) {
    std::cerr << "HostServer: " << port.error().detail << "\n";
    std::abort();
  }
  port_ = *port;
}

// Stopped before the handler goes: a request still in flight uses it.
HostServer::~HostServer() { server_->Stop(); }

std::vector<SeenRequest> HostServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::vector<net::LoopbackRoute> HostServer::Routes(const std::vector<std::string>& hosts,
                                                   int port) const {
  std::vector<net::LoopbackRoute> routes;
  for (const std::string& host : hosts) routes.push_back({host, port, port_});
  return routes;
}

}  // namespace testing_support
