// FetchPage's client: libcurl does the HTTP framing (status lines, chunked,
// Content-Length, close-delimited bodies); this file decides what curl leaves open: the
// exact request, the redirect loop, the cookie store, and which outcomes count.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "net/cookie_jar.h"
#include "net/curl_global.h"
#include "net/fetch_page.h"
#include "net/minimum_speed.h"
#include "net/page_url.h"
#include "text/ascii_case.h"
#include "text/code_page.h"

namespace net {
namespace {

using base::ErrorCode;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kLineLimit = 16'384;
constexpr std::size_t kBodyLimit = std::size_t{64} << 20;
constexpr int kRedirectStop = 15;

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The number in the second word of a status line; 0 when there is none. Words are
// parted by runs of blanks, as curl reads them.
int StatusCode(std::string_view status_line) {
  const std::size_t blank = status_line.find_first_of(" \t");
  if (blank == std::string_view::npos) return 0;
  const std::size_t start = status_line.find_first_not_of(" \t", blank);
  if (start == std::string_view::npos) return 0;
  int code = 0;
  const std::size_t end =
      std::min(status_line.find_first_of(" \t", start), status_line.size());
  for (std::size_t i = start; i < end; ++i) {
    if (status_line[i] < '0' || status_line[i] > '9' || code > 9999) return 0;
    code = code * 10 + (status_line[i] - '0');
  }
  return code;
}

// What the callbacks learn about one request's response while curl reads it.
struct Exchange {
  const PageUrl* url = nullptr;
  CookieJar* jar = nullptr;
  SpeedWatch* watch = nullptr;
  std::chrono::milliseconds redirect_body_wait{};

  bool expect_status = true;
  std::string status_line;
  int status = 0;
  std::string location;
  bool chunked = false;
  bool head_done = false;
  bool redirect = false;
  Clock::time_point last_data;
  std::size_t body_bytes = 0;
  std::string body;
  std::optional<base::Error> stop;      // why a callback ended the transfer
  std::optional<base::Error> too_slow;  // the call broke the minimum speed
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
  // curl hands a chunked body's trailer lines to this callback too; they come after the
  // head and must not be read as the status line of another response.
  if (ex.head_done) return bytes;
  const std::string_view line = LineOf(data, bytes);
  if (line.size() > kLineLimit) {
    ex.stop =
        base::Error{ErrorCode::kNetwork, "a status or header line over 16384 bytes"};
    return 0;
  }
  if (ex.expect_status) {
    ex.expect_status = false;
    ex.status_line = std::string(line);
    ex.status = StatusCode(line);
    ex.location.clear();
    ex.chunked = false;
    if (ex.status > 100 && ex.status < 200) {
      ex.stop =
          base::Error{ErrorCode::kHttpStatus,
                      "status " + std::to_string(ex.status) + ": " + ex.status_line};
      return 0;
    }
    return bytes;
  }
  if (line.empty()) {
    ex.expect_status = true;
    if (ex.status == 100) return bytes;  // the real response follows
    ex.head_done = true;
    ex.redirect = (ex.status >= 300 && ex.status <= 399 && ex.status != 304) ||
                  !ex.location.empty();
    ex.last_data = Clock::now();
    return bytes;
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return bytes;
  const std::string_view name = Trimmed(line.substr(0, colon));
  const std::string_view value = Trimmed(line.substr(colon + 1));
  if (text::EqualsIgnoringAsciiCase(name, "set-cookie") ||
      text::EqualsIgnoringAsciiCase(name, "set-cookie2")) {
    ex.jar->Store(value, ex.url->host, TargetPath(ex.url->target));
  } else if (text::EqualsIgnoringAsciiCase(name, "location")) {
    ex.location = std::string(value);
  } else if (text::EqualsIgnoringAsciiCase(name, "transfer-encoding")) {
    ex.chunked = text::ContainsIgnoringAsciiCase(value, "chunked");
  }
  return bytes;
}

std::size_t KeepBody(Exchange& ex, const char* data, std::size_t bytes) {
  ex.last_data = Clock::now();
  ex.watch->Count(bytes);
  // The bound holds for dropped bodies too, or an endless one would never end the
  // fetch; a redirect cut there is still followed.
  ex.body_bytes += bytes;
  if (ex.body_bytes > kBodyLimit) {
    if (!ex.redirect) ex.stop = base::Error{ErrorCode::kTooLarge, "a body over 64 MiB"};
    return 0;
  }
  // Only a 2xx page is kept; the bodies of redirects and failures are read and dropped.
  if (!ex.redirect && ex.status >= 200 && ex.status <= 299) ex.body.append(data, bytes);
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
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  Exchange& ex = *static_cast<Exchange*>(user);
  if (!ex.too_slow) ex.too_slow = ex.watch->Check(Clock::now());
  if (ex.too_slow) return 1;
  const bool give_up =
      ex.head_done && ex.redirect && Clock::now() - ex.last_data > ex.redirect_body_wait;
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
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
  // An empty proxy and "*" as the no-proxy list: the environment's proxy variables can
  // never route this client.
  curl_easy_setopt(h, CURLOPT_PROXY, "");
  curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http");
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(h, CURLOPT_MAXCONNECTS, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(times.connect.count()));
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(times.stall.count()));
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
    return base::Fail(ErrorCode::kNetwork, "out of memory for the request headers");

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
  if (ex.head_done && ex.redirect) return {};  // errors in a redirect's body don't count
  if (ex.stop) return std::unexpected(*ex.stop);
  // curl takes a close inside the head for the end of a response without a body.
  if (code == CURLE_OK && !ex.head_done)
    return base::Fail(ErrorCode::kNetwork, "closed inside the response head (" +
                                               HostHeader(url) + url.target + ")");
  if (code == CURLE_OK) return {};
  // A body cut short of its Content-Length by the server's close ends there; a chunked
  // body cut short is a broken connection.
  if (code == CURLE_PARTIAL_FILE && ex.head_done && !ex.chunked) return {};
  std::string detail = curl_easy_strerror(code);
  if (error_text[0] != '\0') detail += std::string(": ") + error_text;
  return base::Fail(ErrorCode::kNetwork,
                    detail + " (" + HostHeader(url) + url.target + ")");
}

}  // namespace

base::Result<std::string> FetchPage(const std::string& url, bool convert_utf8,
                                    const PageFetchTimes& times) {
  base::Result<PageUrl> current = ParsePageUrl(url);
  if (!current) return std::unexpected(current.error());
  EnsureCurlReady();
  const std::unique_ptr<CURL, EasyCleanup> client = MakeClient(times);
  if (!client) return base::Fail(ErrorCode::kNetwork, "cannot make an HTTP client");
  CookieJar jar;
  SpeedWatch watch(times.minimum_speed, Clock::now());
  int redirects = 0;
  while (true) {
    Exchange ex;
    ex.url = &*current;
    ex.jar = &jar;
    ex.watch = &watch;
    ex.redirect_body_wait = times.redirect_body_wait;
    if (base::Result<void> done = Request(client.get(), *current, jar, ex); !done)
      return std::unexpected(done.error());
    if (ex.redirect) {
      if (++redirects >= kRedirectStop) return std::string();
      current = ResolveLocation(*current, ex.location);
      if (!current) return std::unexpected(current.error());
      continue;
    }
    if (ex.status < 200 || ex.status > 299)
      return base::Fail(ErrorCode::kHttpStatus,
                        "status " + std::to_string(ex.status) + ": " + ex.status_line);
    if (!convert_utf8) return std::move(ex.body);
    return text::Utf8ToAnsi(ex.body);
  }
}

base::Result<std::string> FetchPage(const std::string& url, bool convert_utf8) {
  return FetchPage(url, convert_utf8, PageFetchTimes{});
}

}  // namespace net
