// net/curl_easy_setup.h: how every transfer sets up its curl easy handle, for the page
// client (Transfer) and the transfer loop alike: the address check, the protocols,
// redirects and the Location refusal, cookies, the agent, time-outs, the minimum
// speed and the deadline, proxies and test routes, TLS trust and the size bound, and the outcome's
// error codes. A fix to any of those lands here. The legacy page client
// (curl_fetch_page.cc) speaks its own HTTP/1.1 rules but takes its time limits and its
// proxy refusal from here too.
//
// Handles are `void*` here, as curl itself declares CURL: no header shows a curl type.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "net/transfer_options.h"

namespace net {

// Receives a transfer as it arrives, on the thread that runs curl for it.
class TransferSink {
 public:
  virtual ~TransferSink() = default;
  // Every header line of every response (redirects and 100 Continue included), its
  // line end removed; the empty line that ends each head comes too.
  virtual void OnHeaderLine(std::string_view line) = 0;
  // Body bytes of the final response, whose status is `status`. Returning false stops
  // the transfer; it then fails and the sink knows why.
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
  // Offer HTTP/2 over TLS, and over TLS wait for a host's first connection to learn
  // whether it multiplexes before opening another. Off, HTTP/1.1 only (its status line
  // then reads "HTTP/1.1 ...", as the system client's does).
  bool multiplex = false;
  // A picture: options.picture_deadline holds, scaled by the size the final response
  // announces. Otherwise options.page_deadline.
  bool picture = false;
  TransferOptions options;
};

// One transfer's setup and the state its callbacks keep, from Check to Outcome. Moving
// it keeps that state where curl's callbacks find it. One thread at a time: the one
// that runs curl for the handle.
class EasySetup {
 public:
  // `sink` must outlive the transfer.
  EasySetup(TransferSpec plan, TransferSink& sink);
  EasySetup(EasySetup&&) noexcept;
  EasySetup& operator=(EasySetup&&) noexcept;
  ~EasySetup();

  // Takes the address, blanks around it dropped and blanks inside it as %20. Fails
  // with kUnsupported for a scheme other than http or https, or an address outside
  // options.loopback_routes when they are set: nothing has been looked up then.
  base::Result<void> Check(const std::string& url);
  // The address as it goes out; set by a successful Check.
  const std::string& url() const;

  // Sets every option of the plan on `easy`, a new or reset handle, after Check.
  // kNetwork when curl is out of memory for the request's lists.
  base::Result<void> Apply(void* easy);

  // Ends the transfer with `why`, whatever curl reports afterwards.
  void Stop(base::Error why);

  // Once curl is done with the transfer (`code` is its CURLcode): the final status, or
  // kUnsupported (a refused scheme or route behind a redirect), kInvalidArgument (a
  // Location holding a control byte, 0x00-0x1F or 0x7F), kTooLarge (announced past the
  // bound) or kNetwork (everything else, the minimum speed, the deadline and
  // options.cancel ("interrupted") among them; a sink's stop too, whose reason the sink
  // knows). Tells
  // the sink the final address, and drops the handle's pointers into this object so
  // that the handle may outlive it. An exception thrown in a callback is rethrown here.
  base::Result<long> Outcome(void* easy, int code);

  // What the callbacks keep; known to the .cc file alone.
  struct State;

 private:
  std::unique_ptr<State> state_;
};

// The wait every handle keeps for a connection, `connect`; no signals, so that any
// thread may run it. EasySetup's handles keep their stall rule in their progress
// callback.
void SetConnectLimit(void* easy, std::chrono::milliseconds connect);
// The same, and `stall` without any data before the transfer fails (curl's low-speed
// limit), for handles set up without EasySetup.
void SetTimeLimits(void* easy, std::chrono::milliseconds connect,
                   std::chrono::seconds stall);

// What ended a transfer that curl failed with `code` (a CURLcode): curl's description
// and `error_text`, its error buffer, when that holds anything. curl reports a header
// line past its 100 KiB bound as running out of memory; while `in_head` (no body byte
// has come yet) that is said as what it is.
std::string CurlFailure(int code, const char* error_text, bool in_head);

// The cause of a transfer that curl failed with `code` (a CURLcode), `in_head` as for
// CurlFailure. kOther for a code that names none of the engine's causes.
base::CauseCode CurlCause(int code, bool in_head);

// No proxy, whatever the environment names: for transfers that must reach the host
// they name (a proxy would look the name up).
void TurnProxyOff(void* easy);

}  // namespace net
