#include "net/curl_easy_setup.h"

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "net/address_blanks.h"
#include "net/loopback_routes.h"
#include "net/minimum_speed.h"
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
  std::string cookie_file;
  CURL* easy = nullptr;
  List headers;
  List connect_to;
  SpeedWatch watch;
  std::optional<base::Error> stop;  // why a callback, or Stop, ended the transfer
  // An exception must not unwind through curl's frames: it would leave the handle
  // inside curl's transfer, unusable for a thread's later calls. The callbacks keep it
  // here, stop the transfer, and Outcome rethrows it once curl has returned.
  std::exception_ptr thrown;
  char error_text[CURL_ERROR_SIZE] = "";
};

namespace {

using State = EasySetup::State;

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
        base::Error{ErrorCode::kInvalidArgument, "a Location holding a control byte"};
    return 0;
  }
  try {
    // curl follows a Location after this callback has seen it; refusing it here is the
    // last moment before the next host's name is looked up. Every Location counts,
    // whatever the status: stricter than curl, never laxer.
    const std::vector<LoopbackRoute>& routes = state.plan.options.loopback_routes;
    if (!routes.empty() && location && !location->empty()) {
      char* current = nullptr;
      curl_easy_getinfo(state.easy, CURLINFO_EFFECTIVE_URL, &current);
      if (std::optional<std::string> refused =
              RouteRefusal(routes, current ? current : "", *location)) {
        state.stop = base::Error{ErrorCode::kUnsupported, std::move(*refused)};
        return 0;
      }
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

// curl reports progress at least once a second, data or not: the caller's stop and the
// minimum speed are checked here.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  State& state = *static_cast<State*>(user);
  const std::atomic<bool>* cancel = state.plan.options.cancel;
  if (cancel != nullptr && cancel->load(std::memory_order_relaxed))
    return 1;  // reported as "interrupted"
  if (!state.stop) state.stop = state.watch.Check(SpeedWatch::Clock::now());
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
    return base::Fail(ErrorCode::kUnsupported, "not an http or https address: " + url);
  const std::vector<LoopbackRoute>& routes = state_->plan.options.loopback_routes;
  if (!routes.empty()) {
    if (std::optional<std::string> refused = RouteRefusal(routes, "", url))
      return base::Fail(ErrorCode::kUnsupported, *refused);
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
  if (!listed) return base::Fail(ErrorCode::kNetwork, "out of memory for the request");

  state.watch = SpeedWatch(options.minimum_speed, SpeedWatch::Clock::now());
  curl_easy_setopt(h, CURLOPT_URL, state.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, plan.max_redirects);
  curl_easy_setopt(h, CURLOPT_AUTOREFERER, 1L);
  // An empty cookie file turns the cookie engine on without reading anything. curl
  // reads "-" as standard input, so a file of that name is named by its folder too.
  state.cookie_file = options.cookie_file == "-" ? "./-" : options.cookie_file;
  curl_easy_setopt(h, CURLOPT_COOKIEFILE, state.cookie_file.c_str());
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
  SetTimeLimits(h, options.connect, options.stall);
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
  if (code == CURLE_ABORTED_BY_CALLBACK)
    return base::Fail(ErrorCode::kNetwork, "interrupted");

  std::string detail = curl_easy_strerror(code);
  if (state.error_text[0] != '\0') detail += std::string(": ") + state.error_text;
  if (code == CURLE_UNSUPPORTED_PROTOCOL)
    return base::Fail(ErrorCode::kUnsupported, detail);
  if (code == CURLE_FILESIZE_EXCEEDED) return base::Fail(ErrorCode::kTooLarge, detail);
  return base::Fail(ErrorCode::kNetwork, detail);
}

void SetTimeLimits(void* easy, std::chrono::milliseconds connect,
                   std::chrono::seconds stall) {
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connect.count()));
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(stall.count()));
}

void TurnProxyOff(void* easy) {
  // An empty proxy and "*" as the no-proxy list: the environment's proxy variables can
  // never route the transfer.
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
}

}  // namespace net
