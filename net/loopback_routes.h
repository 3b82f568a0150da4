// net/loopback_routes.h: the rule that keeps a test's transfers on this machine. With
// TransferOptions::loopback_routes set, every host a transfer reaches, on its first
// request and behind every redirect, is checked here before its name could be looked
// up; the routes themselves go to curl as CONNECT_TO lines. Every engine that honours
// the routes uses both.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/transfer_options.h"

namespace net {

// Why the host and port that `url` names may not be reached under `routes`; nullopt
// when they may: a route names the host (ASCII case ignored) and the port (or any
// port), or the host is an IPv4 address in 127.0.0.0/8. `url` is read relative to
// `base` when `base` is not empty, as a redirect's Location is, by curl's own URL
// parser, so the check and the transfer agree on the host. An address the parser
// cannot read is refused.
std::optional<std::string> RouteRefusal(const std::vector<LoopbackRoute>& routes,
                                        std::string_view base, std::string_view url);

// One "host:port:127.0.0.1:loopback_port" line per route (the port left empty for any
// port), in the form of curl's CONNECT_TO option.
std::vector<std::string> ConnectToLines(const std::vector<LoopbackRoute>& routes);

}  // namespace net
