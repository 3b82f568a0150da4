/*
 * Decides whether a transfer may go to an address when only loopback routes are open, and turns
 * the same routes into curl's connect-to strings. RouteRefusal resolves the address with curl's
 * own URL parser, then lets through dotted 127.x.x.x literals and any host and port that a route
 * names. An empty optional means allowed; otherwise the string is the reason.
 */
#include <curl/curl.h>

#include <memory>

#include "net/loopback_routes.h"
#include "text/ascii_case.h"

namespace net {
namespace {

struct UrlCleanup {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// curl's parser has already turned other spellings of an IPv4 address ("127.1",
// "0x7f.0.0.1") into dotted decimal.
bool IsLoopbackV4(std::string_view host) {
  if (!host.starts_with("127.")) return false;
  int dots = 0;
  for (char c : host) {
    if (c == '.') {
      ++dots;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return dots == 3;
}

}  // namespace

std::optional<std::string> RouteRefusal(const std::vector<LoopbackRoute>& routes,
                                        std::string_view base, std::string_view url) {
  const std::unique_ptr<CURLU, UrlCleanup> parsed(curl_url());
  if (!parsed) return "out of memory for an address";
  const std::string base_text(base);
  const std::string text(url);
  // The flags of curl's own redirect following, so both read a Location alike.
  if ((!base_text.empty() &&
       curl_url_set(parsed.get(), CURLUPART_URL, base_text.c_str(), 0) != CURLUE_OK) ||
      curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(),
                   CURLU_URLENCODE | CURLU_ALLOW_SPACE) != CURLUE_OK)
    return "an address curl cannot read: " + text;
  char* host_part = nullptr;
  char* port_part = nullptr;
  // With the default-port flag an http address without a port reads as 80, so it can match a route
  // for port 80.
  const bool read =
      curl_url_get(parsed.get(), CURLUPART_HOST, &host_part, 0) == CURLUE_OK &&
      curl_url_get(parsed.get(), CURLUPART_PORT, &port_part, CURLU_DEFAULT_PORT) ==
          CURLUE_OK;
  const std::string host = host_part ? host_part : "";
  const std::string port = port_part ? port_part : "";
  curl_free(host_part);
  curl_free(port_part);
  // Tested only after both strings are copied and freed, so a failed read leaks neither.
  if (!read) return "an address without a host or port: " + text;
  if (IsLoopbackV4(host)) return std::nullopt;
  for (const LoopbackRoute& route : routes) {
    if (text::EqualsIgnoringAsciiCase(route.host, host) &&
        (route.port == 0 || std::to_string(route.port) == port))
      return std::nullopt;
  }
  return "not in the loopback routes: " + host + ":" + port;
}

std::vector<std::string> ConnectToLines(const std::vector<LoopbackRoute>& routes) {
  std::vector<std::string> lines;
  for (const LoopbackRoute& route : routes) {
    const std::string port = route.port == 0 ? "" : std::to_string(route.port);
    lines.push_back(route.host + ":" + port +
                    ":127.0.0.1:" + std::to_string(route.loopback_port));
  }
  return lines;
}

}  // namespace net
