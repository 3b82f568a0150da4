// bench/harvest/tls_proxy.h: a TLS front for a loopback store speaking HTTP/2, as the
// marketplace's picture servers do, or only HTTP/1.1: nghttpx on 127.0.0.1 with a
// self-signed certificate made for the occasion, passing every request on to the store
// over HTTP/1.1. The benchmark's pages name their pictures at this proxy (or at a delay
// link in front of it).
#pragma once

#include <sys/types.h>

#include <string>

#include "base/result.h"

namespace bench {

class TlsProxy {
 public:
  TlsProxy() = default;
  // Stops nghttpx and removes the certificate's folder.
  ~TlsProxy();
  TlsProxy(const TlsProxy&) = delete;
  TlsProxy& operator=(const TlsProxy&) = delete;

  // Picks a free port on 127.0.0.1 and makes the certificate; Start runs the proxy.
  base::Result<void> Prepare();
  enum class Protocol { kHttp2, kHttp11 };
  // Starts nghttpx in front of 127.0.0.1:`backend_port`, offering `protocol` alone by
  // ALPN, and waits until it accepts.
  base::Result<void> Start(int backend_port, Protocol protocol = Protocol::kHttp2);

  int port() const { return port_; }
  // "https://127.0.0.1:<port>".
  std::string Base() const;
  // The certificate a client must trust, in PEM.
  const std::string& certificate() const { return certificate_; }

 private:
  std::string folder_;
  std::string certificate_;
  std::string key_;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace bench
