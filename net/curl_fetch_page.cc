// FetchPage's client: libcurl does the HTTP framing (status lines, chunked,
// Content-Length, close-delimited bodies); this file decides what curl leaves open: the
// exact request, the redirect loop, the cookie store, and which outcomes count.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/cookie_jar.h"
#include "net/curl_easy_setup.h"
#include "net/curl_global.h"
#include "net/fetch_page.h"
#include "net/minimum_speed.h"
#include "net/page_url.h"
#include "net/response_head.h"
#include "net/transfer_deadline.h"
#include "text/ascii_case.h"
#include "text/code_page.h"

namespace net {
namespace {

using base::ErrorCode;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kBodyLimit = std::size_t{64} << 20;
constexpr int kRedirectStop = 15;

// What the callbacks learn about one request's response while curl reads it.
struct Exchange {
  Exchange(const PageUrl& url, CookieJar& jar, SpeedWatch& watch,
           const PageFetchTimes& times, Clock::time_point call_start)
      : watch(&watch),
        redirect_body_wait(times.redirect_body_wait),
        deadline(times.deadline),
        call_start(call_start),
        head(url, jar) {}

  SpeedWatch* watch;
  std::chrono::milliseconds redirect_body_wait;
  TransferDeadline deadline;
  Clock::time_point call_start;
  ResponseHead head;
  Clock::time_point last_data;
  std::size_t body_bytes = 0;
  std::string body;
  std::optional<base::Error> stop;      // why a callback ended the transfer
  std::optional<base::Error> too_slow;  // the call broke the minimum speed or deadline
  std::exception_ptr thrown;        // what a callback threw
};

std::string_view LineOf(const char* data, std::size_t size) {
  std::string_view line(data, size);
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

std::size_t KeepHeader(Exchange& ex, const char* data, std::size_t bytes) {
  ex.watch->Count(bytes);
  // curl hands a chunked body's trailer lines to this callback too; the head ignores
  // what comes after its end.
  const bool was_done = ex.head.done();
  if (base::Result<void> kept = ex.head.Feed(LineOf(data, bytes)); !kept) {
    ex.stop = kept.error();
    return 0;
  }
  if (ex.head.done() && !was_done) ex.last_data = Clock::now();
  return bytes;
}

std::size_t KeepBody(Exchange& ex, const char* data, std::size_t bytes) {
  ex.last_data = Clock::now();
  ex.watch->Count(bytes);
  // The bound holds for dropped bodies too, or an endless one would never end the
  // fetch; a redirect cut there is still followed.
  ex.body_bytes += bytes;
  if (ex.body_bytes > kBodyLimit) {
    if (!ex.head.redirect())
      ex.stop =
          base::Error{ErrorCode::kTooLarge, "a body over 64 MiB", base::Cause::kTooLarge};
    return 0;
  }
  // Only a 2xx page is kept; the bodies of redirects and failures are read and dropped.
  if (!ex.head.redirect() && ex.head.status() >= 200 && ex.head.status() <= 299)
    ex.body.append(data, bytes);
  return bytes;
}

// An exception must not unwind through curl's frames, which would leave them half
// done; it waits in the exchange until curl_easy_perform has returned.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  Exchange& ex = *static_cast<Exchange*>(user);
  try {
    return KeepHeader(ex, data, size * count);
  } catch (...) {
    ex.thrown = std::current_exception();
    return 0;
  }
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  Exchange& ex = *static_cast<Exchange*>(user);
  try {
    return KeepBody(ex, data, size * count);
  } catch (...) {
    ex.thrown = std::current_exception();
    return 0;
  }
}

// curl calls this about once a second even when no data comes, which is how the wait
// for a redirect's body is bounded without a time-out that would also cut the head.
int OnProgress(void* user, curl_off_t announced, curl_off_t, curl_off_t, curl_off_t) {
  Exchange& ex = *static_cast<Exchange*>(user);
  const Clock::time_point now = Clock::now();
  if (!ex.too_slow) ex.too_slow = ex.watch->Check(now);
  if (!ex.too_slow) {
    ex.too_slow = PastDeadline(
        ex.deadline,
        std::chrono::duration_cast<std::chrono::milliseconds>(now - ex.call_start),
        announced > 0 ? static_cast<std::uint64_t>(announced) : 0);
  }
  if (ex.too_slow) return 1;
  const bool give_up = ex.head.done() && ex.head.redirect() &&
                       Clock::now() - ex.last_data > ex.redirect_body_wait;
  return give_up ? 1 : 0;
}

struct EasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The handle lives for one FetchPage call, so its one connection is reused across
// redirects to the same host and port and closed when the call ends.
std::unique_ptr<CURL, EasyCleanup> MakeClient(const PageFetchTimes& times) {
  std::unique_ptr<CURL, EasyCleanup> easy(curl_easy_init());
  if (!easy) return easy;
  CURL* h = easy.get();
  SetTimeLimits(h, times.connect, times.stall);
  curl_easy_setopt(h, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
  TurnProxyOff(h);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http");
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(h, CURLOPT_MAXCONNECTS, 1L);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  return easy;
}

// One GET of `url`. Fills `ex`; fails only where the response cannot be judged.
base::Result<void> Request(CURL* h, const PageUrl& url, const CookieJar& jar,
                           Exchange& ex) {
  // Our own list in the exact order, Cookie last: curl's cookie engine would put its
  // header right behind Host. Giving Host, Accept and User-Agent ourselves also keeps
  // curl from adding its own.
  std::unique_ptr<curl_slist, ListCleanup> headers;
  const auto add = [&headers](const std::string& line) {
    curl_slist* head = curl_slist_append(headers.get(), line.c_str());
    if (head && !headers) headers.reset(head);
    return head != nullptr;
  };
  bool listed = add("Host: " + HostHeader(url)) && add("Accept: text/html, */*") &&
                add("Accept-Encoding: identity") && add("User-Agent: Mozilla/5.0");
  const std::string cookies = jar.HeaderFor(url.host, TargetPath(url.target));
  if (listed && !cookies.empty()) listed = add("Cookie: " + cookies);
  if (!listed)
    return base::Fail(ErrorCode::kNetwork, "out of memory for the request headers",
                      base::Cause::kOutOfMemory);

  const std::string address = "http://" + url.host + ":" + std::to_string(url.port) + "/";
  char error_text[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(h, CURLOPT_URL, address.c_str());
  // The path and query go out exactly as written, without curl normalising them.
  curl_easy_setopt(h, CURLOPT_REQUEST_TARGET, url.target.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &ex);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  const CURLcode code = curl_easy_perform(h);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  if (ex.thrown) std::rethrow_exception(ex.thrown);

  if (ex.too_slow) return std::unexpected(*ex.too_slow);
  if (ex.head.done() && ex.head.redirect())
    return {};  // errors in a redirect's body don't count
  if (ex.stop) return std::unexpected(*ex.stop);
  // curl takes a close inside the head for the end of a response without a body.
  if (code == CURLE_OK && !ex.head.done())
    return base::Fail(
        ErrorCode::kNetwork,
        "closed inside the response head (" + HostHeader(url) + url.target + ")",
        base::Cause::kConnectionReset);
  if (code == CURLE_OK) return {};
  // A body cut short of its Content-Length by the server's close ends there; a chunked
  // body cut short is a broken connection.
  if (code == CURLE_PARTIAL_FILE && ex.head.done() && !ex.head.chunked()) return {};
  return base::Fail(ErrorCode::kNetwork,
                    CurlFailure(code, error_text, !ex.head.done()) + " (" +
                        HostHeader(url) + url.target + ")",
                    CurlCause(code, !ex.head.done()));
}

}  // namespace

base::Result<std::string> FetchPage(const std::string& url, bool convert_utf8,
                                    const PageFetchTimes& times) {
  base::Result<PageUrl> current = ParsePageUrl(url);
  if (!current) return std::unexpected(current.error());
  EnsureCurlReady();
  const std::unique_ptr<CURL, EasyCleanup> client = MakeClient(times);
  if (!client)
    return base::Fail(ErrorCode::kNetwork, "cannot make an HTTP client",
                      base::Cause::kOutOfMemory);
  CookieJar jar;
  const Clock::time_point call_start = Clock::now();
  SpeedWatch watch(times.minimum_speed, call_start);
  int redirects = 0;
  while (true) {
    Exchange ex(*current, jar, watch, times, call_start);
    if (base::Result<void> done = Request(client.get(), *current, jar, ex); !done)
      return std::unexpected(done.error());
    if (ex.head.redirect()) {
      if (++redirects >= kRedirectStop) return std::string();
      current = ResolveLocation(*current, ex.head.location());
      if (!current) return std::unexpected(current.error());
      continue;
    }
    if (ex.head.status() < 200 || ex.head.status() > 299)
      return base::Fail(
          ErrorCode::kHttpStatus,
          "status " + std::to_string(ex.head.status()) + ": " + ex.head.status_line(),
          {base::Cause::kHttpStatus, ex.head.status()});
    if (!convert_utf8) return std::move(ex.body);
    return text::Utf8ToAnsi(ex.body);
  }
}

base::Result<std::string> FetchPage(const std::string& url, bool convert_utf8) {
  return FetchPage(url, convert_utf8, PageFetchTimes{});
}

}  // namespace net
