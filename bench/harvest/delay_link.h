// bench/harvest/delay_link.h: a slow network link on loopback, modelled at the TCP
// level. Each link listens on 127.0.0.1 and passes every connection on to a backend
// port, holding every chunk of bytes back for half the round trip in each direction;
// bytes the client sends in its connection's first round trip wait a whole round trip
// more, as they would behind the SYN and SYN-ACK of a real link. So a request pays one
// round trip, a new connection one more, and a TLS handshake its own round trips
// besides, as on the real internet. Bandwidth is not limited.
//
// The links serve from a child process, so that the harvest's memory and processor
// time stay its own. Listen ports are bound by Prepare in the calling process, before
// the backends are known; Start forks the child once they are.
#pragma once

#include <sys/types.h>

#include <vector>

#include "base/result.h"

namespace bench {

class DelayLinks {
 public:
  DelayLinks() = default;
  // Ends the child and closes the listening sockets.
  ~DelayLinks();
  DelayLinks(const DelayLinks&) = delete;
  DelayLinks& operator=(const DelayLinks&) = delete;

  // Binds a listening socket on a free port of 127.0.0.1 and returns its index; its
  // port is port(index). Fails with kNetwork when no socket can be bound.
  base::Result<int> Prepare();
  int port(int index) const { return links_[static_cast<std::size_t>(index)].port; }

  // Forks the child that serves every prepared link: link i passes its connections on
  // to 127.0.0.1:backend_ports[i] with `round_trip_ms` of delay. Call while the process
  // has no thread but the main one.
  base::Result<void> Start(const std::vector<int>& backend_ports, int round_trip_ms);

 private:
  struct Link {
    int listener = -1;
    int port = 0;
  };
  std::vector<Link> links_;
  pid_t pid_ = -1;
  int lifeline_ = -1;  // the child serves until this closes
};

}  // namespace bench
