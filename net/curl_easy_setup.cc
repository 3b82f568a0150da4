#include "net/curl_easy_setup.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "net/address_blanks.h"
#include "net/loopback_routes.h"
#include "net/minimum_speed.h"
#include "net/transfer_deadline.h"
#include "text/ascii_case.h"

namespace net {
namespace {

using base::ErrorCode;

struct ListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using List = std::unique_ptr<curl_slist, ListCleanup>;

// Appends `line` to `list`; false when curl is out of memory.
bool Append(List& list, const std::string& line) {
  curl_slist* head = curl_slist_append(list.get(), line.c_str());
  if (head && !list) list.reset(head);
  return head != nullptr;
}

bool IsControlByte(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

// curl would guess a scheme for an address without one; the system client would not,
// and an address cut from a page must say what it is.
bool NamesHttpScheme(std::string_view url) {
  return text::EqualsIgnoringAsciiCase(url.substr(0, 7), "http://") ||
         text::EqualsIgnoringAsciiCase(url.substr(0, 8), "https://");
}

std::string_view TrimBlanks(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
    value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
    value.remove_suffix(1);
  return value;
}

// The value of a Location header line; nullopt for any other line.
std::optional<std::string_view> LocationOf(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos ||
      !text::EqualsIgnoringAsciiCase(line.substr(0, colon), "location"))
    return std::nullopt;
  return TrimBlanks(line.substr(colon + 1));
}

}  // namespace

struct EasySetup::State {
  State(TransferSpec plan, TransferSink& sink)
      : plan(std::move(plan)),
        sink(&sink),
        watch(this->plan.options.minimum_speed, SpeedWatch::Clock::now()) {}

  TransferSpec plan;
  TransferSink* sink;
  std::string url;
  // The hosts whose cookies of options.cookies the handle has been given.
  std::vector<std::string> cookie_hosts;
  CURL* easy = nullptr;
  List headers;
  List connect_to;
  SpeedWatch watch;
  // When curl first reported progress: the transfer's start for the minimum speed and
  // the deadline. A handle that waits in the multi for a free connection to its host
  // gets no progress calls, and that wait must not count against the transfer.
  std::optional<SpeedWatch::Clock::time_point> started;
  // The body bytes curl had reported at the last progress call that saw them change,
  // and when: the stall rule counts from there, and the nudge from there or from the
  // last nudge.
  curl_off_t received = -1;
  SpeedWatch::Clock::time_point last_data;
  SpeedWatch::Clock::time_point nudged;
  bool body_started = false;
  std::optional<base::Error> stop;  // why a callback, or Stop, ended the transfer
  // An exception must not unwind through curl's frames: it would leave the handle
  // inside curl's transfer, unusable for a thread's later calls. The callbacks keep it
  // here, stop the transfer, and Outcome rethrows it once curl has returned.
  std::exception_ptr thrown;
  char error_text[CURL_ERROR_SIZE] = "";
};

namespace {

using State = EasySetup::State;

struct UrlCleanup {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// The host of `url`, read relative to `base` when that is not empty, as curl reads a
// Location; empty when curl cannot read it.
std::string HostOf(const std::string& base, const std::string& url) {
  const std::unique_ptr<CURLU, UrlCleanup> parsed(curl_url());
  if (!parsed ||
      (!base.empty() &&
       curl_url_set(parsed.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) ||
      curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(),
                   CURLU_URLENCODE | CURLU_ALLOW_SPACE) != CURLUE_OK)
    return "";
  char* host = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) return "";
  std::string text = host ? host : "";
  curl_free(host);
  return text;
}

// Gives the handle the file's cookies for `host`, once per host. A cookie goes to curl
// as the cookies.txt line it came from, which curl's cookie engine reads as its own
// file's lines, so curl judges paths, secure and expiry as it always has. curl adds
// such a line at once, so it may come from the header callback, before the Location
// it reads is followed.
void AddCookiesFor(State& state, const std::string& host) {
  const std::shared_ptr<const LoadedCookies>& cookies = state.plan.options.cookies;
  if (!cookies || host.empty()) return;
  const std::string lowered = text::AsciiLowered(host);
  if (std::find(state.cookie_hosts.begin(), state.cookie_hosts.end(), lowered) !=
      state.cookie_hosts.end())
    return;
  state.cookie_hosts.push_back(lowered);
  for (const FileCookie* cookie : cookies->For(lowered)) {
    const std::string line =
        (cookie->include_subdomains ? "." : "") + cookie->domain + "\t" +
        (cookie->include_subdomains ? "TRUE" : "FALSE") + "\t" + cookie->path + "\t" +
        (cookie->secure ? "TRUE" : "FALSE") + "\t" + std::to_string(cookie->expires) +
        "\t" + cookie->name + "\t" + cookie->value;
    curl_easy_setopt(state.easy, CURLOPT_COOKIELIST, line.c_str());
  }
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  State& state = *static_cast<State*>(user);
  std::string_view line(data, size * count);
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  state.watch.Count(size * count);
  const std::optional<std::string_view> location = LocationOf(line);
  // curl would follow a Location holding a CR or another control byte, percent-encoded;
  // such a Location is no address a server meant, and the transfer fails instead.
  if (location && std::any_of(location->begin(), location->end(), IsControlByte)) {
    state.stop =
        base::Error{ErrorCode::kInvalidArgument, "a Location holding a control byte",
                    base::Cause::kBadAddress};
    return 0;
  }
  try {
    // curl follows a Location after this callback has seen it; refusing it here is the
    // last moment before the next host's name is looked up. Every Location counts,
    // whatever the status: stricter than curl, never laxer.
    const std::vector<LoopbackRoute>& routes = state.plan.options.loopback_routes;
    if (location && !location->empty()) {
      char* current = nullptr;
      curl_easy_getinfo(state.easy, CURLINFO_EFFECTIVE_URL, &current);
      const std::string current_url = current ? current : "";
      if (!routes.empty()) {
        if (std::optional<std::string> refused =
                RouteRefusal(routes, current_url, *location)) {
          state.stop = base::Error{ErrorCode::kUnsupported, std::move(*refused),
                                   base::Cause::kBadAddress};
          return 0;
        }
      }
      if (state.plan.options.cookies)
        AddCookiesFor(state, HostOf(current_url, std::string(*location)));
    }
    state.sink->OnHeaderLine(line);
  } catch (...) {
    state.thrown = std::current_exception();
    return 0;
  }
  return size * count;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  State& state = *static_cast<State*>(user);
  state.watch.Count(size * count);
  state.body_started = true;
  long status = 0;
  curl_easy_getinfo(state.easy, CURLINFO_RESPONSE_CODE, &status);
  try {
    return state.sink->OnBody(status, std::string_view(data, size * count)) ? size * count
                                                                            : 0;
  } catch (...) {
    state.thrown = std::current_exception();
    return 0;
  }
}

// A multiplexed transfer that has received nothing for this long is nudged (Nudge).
constexpr auto kNudgeAfter = std::chrono::milliseconds(200);

// curl 7.88 can leave a multiplexed connection's last bytes unread. When a stream's
// data overflows the buffer its transfer reads into, curl stops taking in the
// connection's input there and keeps the rest for later; if that transfer then ends
// (its body complete) before it asks for more, frames for the connection's other
// streams stay in curl's buffer, the socket has nothing left to read, and no transfer
// looks at them: a picture waits for its last bytes until the stall rule ends it, 30 s
// later. Pausing and resuming a transfer makes curl read its connection again (and send
// a window update), which takes the kept frames in. So a transfer that may speak
// HTTP/2 (multiplexed, over TLS) and has received nothing for kNudgeAfter is nudged
// that way, again every kNudgeAfter while it stays quiet; for one that is only waiting
// on its server, that is a read that finds nothing. The progress callback runs as often
// as the transfer loop looks at its transfers (net/curl_transfer_loop.cc).
void Nudge(State& state, SpeedWatch::Clock::time_point now) {
  if (!state.plan.multiplex) return;
  if (now - std::max(state.last_data, state.nudged) < kNudgeAfter) return;
  const char* scheme = nullptr;
  curl_easy_getinfo(state.easy, CURLINFO_SCHEME, &scheme);
  if (scheme == nullptr || !text::EqualsIgnoringAsciiCase(scheme, "https")) return;
  state.nudged = now;
  curl_easy_pause(state.easy, CURLPAUSE_RECV);
  curl_easy_pause(state.easy, CURLPAUSE_CONT);
}

// The stall rule: no body byte for `stall` since the transfer started or since the
// last one came. It is kept here rather than as curl's low-speed limit, since the
// nudge restarts curl's own count.
std::optional<base::Error> Stalled(State& state, curl_off_t received,
                                   SpeedWatch::Clock::time_point now) {
  if (received != state.received) {
    state.received = received;
    state.last_data = now;
    return std::nullopt;
  }
  const std::chrono::seconds stall = state.plan.options.stall;
  if (now - state.last_data < stall) return std::nullopt;
  return base::Error{ErrorCode::kNetwork,
                     "stalled: no data for " + std::to_string(stall.count()) + " s",
                     base::Cause::kStalled};
}

// curl reports progress at least once a second, data or not: the caller's stop, the
// stall rule, the nudge, the minimum speed and the deadline are checked here.
int OnProgress(void* user, curl_off_t announced, curl_off_t received, curl_off_t,
               curl_off_t) {
  State& state = *static_cast<State*>(user);
  const std::atomic<bool>* cancel = state.plan.options.cancel;
  if (cancel != nullptr && cancel->load(std::memory_order_relaxed))
    return 1;  // reported as "interrupted"
  const SpeedWatch::Clock::time_point now = SpeedWatch::Clock::now();
  if (!state.started) {
    state.started = now;
    state.watch = SpeedWatch(state.plan.options.minimum_speed, now);
  }
  if (!state.stop) state.stop = Stalled(state, received, now);
  if (!state.stop) Nudge(state, now);
  if (!state.stop) state.stop = state.watch.Check(now);
  if (!state.stop) {
    const TransferOptions& options = state.plan.options;
    state.stop = PastDeadline(
        state.plan.picture ? options.picture_deadline : options.page_deadline,
        std::chrono::duration_cast<std::chrono::milliseconds>(now - *state.started),
        announced > 0 ? static_cast<std::uint64_t>(announced) : 0);
  }
  return state.stop ? 1 : 0;
}

}  // namespace

EasySetup::EasySetup(TransferSpec plan, TransferSink& sink)
    : state_(std::make_unique<State>(std::move(plan), sink)) {}
EasySetup::EasySetup(EasySetup&&) noexcept = default;
EasySetup& EasySetup::operator=(EasySetup&&) noexcept = default;
EasySetup::~EasySetup() = default;

const std::string& EasySetup::url() const { return state_->url; }

void EasySetup::Stop(base::Error why) { state_->stop = std::move(why); }

base::Result<void> EasySetup::Check(const std::string& given_url) {
  std::string url = WithBlanksEncoded(given_url);
  if (!NamesHttpScheme(url))
    return base::Fail(ErrorCode::kUnsupported, "not an http or https address: " + url,
                      base::Cause::kBadAddress);
  const std::vector<LoopbackRoute>& routes = state_->plan.options.loopback_routes;
  if (!routes.empty()) {
    if (std::optional<std::string> refused = RouteRefusal(routes, "", url))
      return base::Fail(ErrorCode::kUnsupported, *refused, base::Cause::kBadAddress);
  }
  state_->url = std::move(url);
  return {};
}

base::Result<void> EasySetup::Apply(void* handle) {
  State& state = *state_;
  const TransferSpec& plan = state.plan;
  const TransferOptions& options = plan.options;
  CURL* h = handle;
  state.easy = h;

  bool listed = true;
  for (const std::string& line : plan.headers)
    listed = listed && Append(state.headers, line);
  for (const std::string& line : ConnectToLines(options.loopback_routes))
    listed = listed && Append(state.connect_to, line);
  if (!listed)
    return base::Fail(ErrorCode::kNetwork, "out of memory for the request",
                      base::Cause::kOutOfMemory);

  state.watch = SpeedWatch(options.minimum_speed, SpeedWatch::Clock::now());
  state.started.reset();
  state.received = -1;
  state.nudged = {};
  state.body_started = false;
  curl_easy_setopt(h, CURLOPT_URL, state.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, plan.max_redirects);
  curl_easy_setopt(h, CURLOPT_AUTOREFERER, 1L);
  // An empty cookie file turns the cookie engine on without reading anything: the
  // transfer keeps the cookies its responses set, and the file's come from memory.
  curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
  state.cookie_hosts.clear();
  AddCookiesFor(state, HostOf("", state.url));
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (plan.decode_content) {
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  } else {
    curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  }
  if (plan.multiplex) {
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    // A second transfer to a host whose first connection is still being made waits to
    // learn whether that connection multiplexes, instead of opening one of its own. Only
    // over TLS: plain http is HTTP/1.1 here, and waiting there would hold every later
    // transfer behind a first one that the server is slow to answer.
    if (text::EqualsIgnoringAsciiCase(state.url.substr(0, 8), "https://"))
      curl_easy_setopt(h, CURLOPT_PIPEWAIT, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  }
  SetConnectLimit(h, options.connect);
  const char* agent = options.browser_agent ? kBrowserUserAgent : plan.user_agent;
  if (agent) curl_easy_setopt(h, CURLOPT_USERAGENT, agent);
  if (state.headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, state.headers.get());
  if (state.connect_to) {
    curl_easy_setopt(h, CURLOPT_CONNECT_TO, state.connect_to.get());
    TurnProxyOff(h);
  }
  if (!options.reuse_connections) {
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  }
  if (!options.ca_file.empty())
    curl_easy_setopt(h, CURLOPT_CAINFO, options.ca_file.c_str());
  if (plan.max_announced_size > 0)
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(plan.max_announced_size));
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &state);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &state);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &state);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, state.error_text);
  return {};
}

base::Result<long> EasySetup::Outcome(void* handle, int result) {
  State& state = *state_;
  CURL* h = handle;
  const auto code = static_cast<CURLcode>(result);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  char* final_url = nullptr;
  curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &final_url);
  const std::string final_address = final_url ? final_url : "";
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, nullptr);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, nullptr);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(h, CURLOPT_CONNECT_TO, nullptr);
  state.easy = nullptr;
  if (state.thrown) std::rethrow_exception(state.thrown);
  if (!final_address.empty()) state.sink->OnFinalUrl(final_address);
  if (state.stop) return std::unexpected(*state.stop);
  if (code == CURLE_OK) return status;
  const base::CauseCode cause = CurlCause(code, !state.body_started);
  if (code == CURLE_ABORTED_BY_CALLBACK)
    return base::Fail(ErrorCode::kNetwork, "interrupted", cause);

  const std::string detail = CurlFailure(code, state.error_text, !state.body_started);
  if (code == CURLE_UNSUPPORTED_PROTOCOL)
    return base::Fail(ErrorCode::kUnsupported, detail, cause);
  if (code == CURLE_FILESIZE_EXCEEDED)
    return base::Fail(ErrorCode::kTooLarge, detail, cause);
  return base::Fail(ErrorCode::kNetwork, detail, cause);
}

void SetConnectLimit(void* easy, std::chrono::milliseconds connect) {
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect.count()));
}

void SetTimeLimits(void* easy, std::chrono::milliseconds connect,
                   std::chrono::seconds stall) {
  SetConnectLimit(easy, connect);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(stall.count()));
}

std::string CurlFailure(int code, const char* error_text, bool in_head) {
  if (code == CURLE_OUT_OF_MEMORY && in_head)
    return "a response header line is too long (curl takes at most 100 KiB)";
  std::string detail = curl_easy_strerror(static_cast<CURLcode>(code));
  if (error_text != nullptr && error_text[0] != '\0')
    detail += std::string(": ") + error_text;
  return detail;
}

base::CauseCode CurlCause(int code, bool in_head) {
  using base::Cause;
  switch (static_cast<CURLcode>(code)) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return Cause::kNoSuchHost;
    // curl says a refused connection and an unreachable host alike.
    case CURLE_COULDNT_CONNECT:
      return Cause::kConnectionRefused;
    case CURLE_OPERATION_TIMEDOUT:
      return Cause::kTimedOut;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_HTTP3:
      return Cause::kConnectionReset;
    case CURLE_PARTIAL_FILE:
      return Cause::kCutShort;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
      return Cause::kTls;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return Cause::kBadAddress;
    case CURLE_FILESIZE_EXCEEDED:
      return Cause::kTooLarge;
    case CURLE_ABORTED_BY_CALLBACK:
      return Cause::kStopped;
    // A header line past curl's bound is reported as running out of memory.
    case CURLE_OUT_OF_MEMORY:
      return in_head ? Cause::kTooLarge : Cause::kOutOfMemory;
    default:
      return Cause::kOther;
  }
}

void TurnProxyOff(void* easy) {
  // An empty proxy and "*" as the no-proxy list: the environment's proxy variables can
  // never route the transfer.
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
}

}  // namespace net
