// net/transfer_options.h: the knobs of FetchRaw's, FetchCurrentPage's and the transfer
// loop's transfers. The defaults are the classic behaviour but for the minimum speed,
// which the legacy mode turns off, and the deadlines, which hold in both modes; reading
// today's marketplace adds a cookies file and a browser's agent, and tests shorten the
// waits, turn reuse off, and route real host names to their loopback servers.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "net/loaded_cookies.h"
#include "net/minimum_speed.h"
#include "net/transfer_deadline.h"

namespace net {

class TransferLoop;

// Connections for `host` (compared without regard to ASCII case) on `port` go to
// 127.0.0.1:`loopback_port` instead; the name is never looked up. The request, the TLS
// server name and the certificate check still use `host`. Port 0 stands for any port.
struct LoopbackRoute {
  std::string host;
  int port = 0;
  int loopback_port = 0;
};

// A current desktop browser's User-Agent, for the transfers of today's marketplace.
// Keep it at a recent stable release: an agent years old stands out as much as none.
inline constexpr const char* kBrowserUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/138.0.0.0 Safari/537.36";

struct TransferOptions {
  std::chrono::milliseconds connect{15'000};
  // No data at all for this long fails the transfer.
  std::chrono::seconds stall{30};
  // A live trickle fails too (kNetwork, the detail names the rule); off in the legacy
  // mode.
  MinimumSpeed minimum_speed;
  // The whole transfer, redirects and all, fails past its deadline (kNetwork, the detail
  // names it), counted from when curl starts it (a transfer that waits for a free
  // connection to its host is not yet started): pages and description pages have the
  // first, pictures the second.
  TransferDeadline page_deadline = kPageDeadline;
  TransferDeadline picture_deadline = kPictureDeadline;
  // Keep connections and DNS answers for later transfers (net/curl_transfer.h says
  // which). Off, each call connects afresh and closes its connection before it returns.
  bool reuse_connections = true;
  // When set, FetchRaw's and FetchCurrentPage's transfer runs on this loop, on the
  // connections, DNS answers and TLS sessions its other transfers keep (see
  // net/loop_perform.h), while the calling thread waits; reuse_connections off still
  // connects afresh. Must outlive the transfer. The loop's own downloads ignore it.
  TransferLoop* loop = nullptr;
  // Empty: servers are checked against the system's certificate store. Otherwise the
  // certificates in this PEM file are trusted in place of the system's CA bundle file
  // (its CA folder, /etc/ssl/certs, stays trusted): for tests and the benchmark's TLS
  // servers. Peer and host verification stay on whatever is set here.
  std::string ca_file;
  // When set and true, a transfer in progress is abandoned and fails with kNetwork
  // ("interrupted"). Must outlive the transfer; read from the transfer's thread.
  const std::atomic<bool>* cancel = nullptr;

  // The cookies of a Netscape cookies.txt (what browsers' export add-ons and curl
  // write), read once for the run (LoadedCookies::Read), sent to the hosts they belong
  // to on the first request and behind every redirect, beside those the transfer's own
  // responses set; never written back. Null: none.
  std::shared_ptr<const LoadedCookies> cookies;
  // Send a current desktop browser's User-Agent in place of the route's own.
  bool browser_agent = false;

  // For tests only. When not empty, every host a transfer would reach, on the first
  // request and on every redirect, must match a route or be a 127.x.x.x address:
  // any other fails with kUnsupported before its name is looked up, and the proxy
  // environment is not used (a proxy would look the name up). Such a transfer uses a
  // handle of its own, so no route outlives it.
  std::vector<LoopbackRoute> loopback_routes;
};

}  // namespace net
