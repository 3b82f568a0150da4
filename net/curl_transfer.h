// net/curl_transfer.h: one GET the way a system internet client makes it, shared by
// FetchRaw, DownloadToFile and FetchCurrentPage: curl follows the redirects, reads the
// proxy from the environment, verifies TLS against the system's store and keeps the
// cookies it is given or set within the call only; only http and https are spoken, on
// the first request and on every redirect.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "net/transfer_options.h"

namespace net {

// Receives a transfer as it arrives, on the calling thread.
class TransferSink {
 public:
  virtual ~TransferSink() = default;
  // Every header line of every response (redirects and 100 Continue included), its
  // line end removed; the empty line that ends each head comes too.
  virtual void OnHeaderLine(std::string_view line) = 0;
  // Body bytes of the final response, whose status is `status`. Returning false stops
  // the transfer; Transfer then fails and the sink knows why.
  virtual bool OnBody(long status, std::string_view bytes) = 0;
  // The address of the last request made, once the transfer has ended (failed or not),
  // when it got as far as a request.
  virtual void OnFinalUrl(std::string_view) {}
};

struct TransferSpec {
  const char* user_agent = nullptr;
  // Fails with kTooLarge before the body when Content-Length announces more; 0: no bound.
  long long max_announced_size = 0;
  // Redirects followed; the one after the last fails the transfer with kNetwork.
  long max_redirects = 20;
  // Request header lines sent besides curl's own ("Accept: text/html").
  std::vector<std::string> headers{};
  // Offer every content coding curl can undo, and undo it: the sink gets the body as
  // decoded. Off, no Accept-Encoding is sent and the body comes as the server sent it.
  bool decode_content = false;
  TransferOptions options;
};

// GETs `url` and returns the final response's status. Blanks around `url` are dropped
// and blanks inside it go out as %20. Fails with kUnsupported for a scheme other than
// http or https (also behind a redirect), kInvalidArgument for a Location holding a
// control byte (0x00-0x1F, 0x7F), and kNetwork for everything else that ends the
// transfer early, a sink's stop and options.minimum_speed included (the whole transfer,
// redirects and all, is one for that rule); curl itself refuses an address with a
// control byte and drops a cookie holding one. With options.loopback_routes set, an
// address outside them, first or behind a redirect's Location, fails with kUnsupported
// before any lookup or connection for it. With
// options.reuse_connections the calling thread's handle is used, which keeps its
// connections and DNS answers (shared process-wide) for the next call; cookies never
// outlive the call. An exception from the sink ends the transfer and is rethrown once
// curl has let go of the handle.
base::Result<long> Transfer(const std::string& url, const TransferSpec& plan,
                            TransferSink& sink);

}  // namespace net
