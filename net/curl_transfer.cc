#include "net/curl_transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "net/address_blanks.h"
#include "net/curl_global.h"
#include "net/loop_perform.h"
#include "net/loopback_routes.h"
#include "net/minimum_speed.h"
#include "text/ascii_case.h"

namespace net {
namespace {

using base::ErrorCode;

// DNS answers and TLS sessions are shared by every thread's handle, behind one lock
// per kind of data. Connections are not: curl does not support sharing its connection
// cache between threads that transfer at once, so each thread keeps its own handle.
class ProcessShare {
 public:
  ProcessShare() : share_(curl_share_init()) {
    if (!share_) return;
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, Lock);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, Unlock);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  CURLSH* get() const { return share_; }

 private:
  static std::mutex& MutexFor(void* user, curl_lock_data data) {
    auto& locks = static_cast<ProcessShare*>(user)->locks_;
    return locks[static_cast<std::size_t>(data) % locks.size()];
  }
  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    MutexFor(user, data).lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* user) {
    MutexFor(user, data).unlock();
  }

  CURLSH* share_;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
};

// Never destroyed: handles of threads that end after main() still point at it.
CURLSH* Share() {
  static ProcessShare* const share = new ProcessShare();
  return share->get();
}

struct EasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using Easy = std::unique_ptr<CURL, EasyCleanup>;

// The calling thread's handle, made on its first transfer and cleaned up when the
// thread ends. curl_easy_reset between calls drops every option but keeps the
// connection cache and the shared DNS cache.
CURL* ThreadHandle() {
  thread_local Easy easy;
  if (!easy) {
    easy.reset(curl_easy_init());
    if (easy && Share()) curl_easy_setopt(easy.get(), CURLOPT_SHARE, Share());
  } else {
    // A null cookie file drops the last call's cookies and curl's list of cookie
    // files, which curl_easy_reset would forget without freeing.
    curl_easy_setopt(easy.get(), CURLOPT_COOKIEFILE, nullptr);
    curl_easy_reset(easy.get());
  }
  return easy.get();
}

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

struct Context {
  TransferSink* sink;
  CURL* easy;
  const std::vector<LoopbackRoute>* routes;
  std::optional<std::string> refused;  // why a Location was not followed
  SpeedWatch* watch;
  // Why this file ended the transfer: a refused header, or a trickle.
  std::optional<base::Error> stop;
  const std::atomic<bool>* cancel;  // the caller's stop; may be null
  // An exception must not unwind through curl's frames: it would leave the handle
  // inside curl's transfer, unusable for the thread's later calls. The callbacks keep
  // it here, stop the transfer, and Transfer rethrows it once curl has returned.
  std::exception_ptr thrown;
};

bool IsControlByte(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

// curl would follow a Location holding a CR or another control byte, percent-encoded;
// such a Location is no address a server meant, and the transfer fails instead.
std::optional<base::Error> RefusedLocation(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos ||
      !text::EqualsIgnoringAsciiCase(line.substr(0, colon), "location"))
    return std::nullopt;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
    value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
    value.remove_suffix(1);
  if (std::none_of(value.begin(), value.end(), IsControlByte)) return std::nullopt;
  return base::Error{ErrorCode::kInvalidArgument, "a Location holding a control byte"};
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  Context& context = *static_cast<Context*>(user);
  std::string_view line(data, size * count);
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  context.watch->Count(size * count);
  if (std::optional<base::Error> refused = RefusedLocation(line)) {
    context.stop = std::move(refused);
    return 0;
  }
  try {
    // curl follows a Location after this callback has seen it; refusing it here is the
    // last moment before the next host's name is looked up. Every Location counts,
    // whatever the status: stricter than curl, never laxer.
    if (!context.routes->empty() &&
        text::EqualsIgnoringAsciiCase(line.substr(0, 9), "location:")) {
      char* current = nullptr;
      curl_easy_getinfo(context.easy, CURLINFO_EFFECTIVE_URL, &current);
      std::string_view location = line.substr(9);
      while (!location.empty() && (location.front() == ' ' || location.front() == '\t'))
        location.remove_prefix(1);
      while (!location.empty() && (location.back() == ' ' || location.back() == '\t'))
        location.remove_suffix(1);
      if (!location.empty()) {
        context.refused =
            RouteRefusal(*context.routes, current ? current : "", location);
        if (context.refused) return 0;
      }
    }
    context.sink->OnHeaderLine(line);
  } catch (...) {
    context.thrown = std::current_exception();
    return 0;
  }
  return size * count;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  Context& context = *static_cast<Context*>(user);
  context.watch->Count(size * count);
  long status = 0;
  curl_easy_getinfo(context.easy, CURLINFO_RESPONSE_CODE, &status);
  try {
    return context.sink->OnBody(status, std::string_view(data, size * count))
               ? size * count
               : 0;
  } catch (...) {
    context.thrown = std::current_exception();
    return 0;
  }
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  Context& context = *static_cast<Context*>(user);
  if (context.cancel != nullptr && context.cancel->load(std::memory_order_relaxed))
    return 1;  // reported as "interrupted"
  if (!context.stop) context.stop = context.watch->Check(SpeedWatch::Clock::now());
  return context.stop ? 1 : 0;
}

// curl would guess a scheme for an address without one; the system client would not,
// and an address cut from a page must say what it is.
bool NamesHttpScheme(std::string_view url) {
  return text::EqualsIgnoringAsciiCase(url.substr(0, 7), "http://") ||
         text::EqualsIgnoringAsciiCase(url.substr(0, 8), "https://");
}

}  // namespace

base::Result<long> Transfer(const std::string& given_url, const TransferSpec& plan,
                            TransferSink& sink) {
  const std::string url = WithBlanksEncoded(given_url);
  if (!NamesHttpScheme(url))
    return base::Fail(ErrorCode::kUnsupported, "not an http or https address: " + url);
  const TransferOptions& options = plan.options;
  if (!options.loopback_routes.empty()) {
    if (std::optional<std::string> refused =
            RouteRefusal(options.loopback_routes, "", url))
      return base::Fail(ErrorCode::kUnsupported, *refused);
  }
  EnsureCurlReady();
  Easy own;
  CURL* h = nullptr;
  // Routes go into the handle's DNS and connection caches, which the thread's handle
  // would keep for later calls: routed transfers get a handle of their own. So do those
  // on a loop, which uses the loop's share in place of the process's.
  if (options.reuse_connections && options.loopback_routes.empty() && !options.loop) {
    h = ThreadHandle();
  } else {
    own.reset(curl_easy_init());
    h = own.get();
  }
  if (!h) return base::Fail(ErrorCode::kNetwork, "cannot make a transfer handle");

  List headers;
  List connect_to;
  bool listed = true;
  for (const std::string& line : plan.headers) listed = listed && Append(headers, line);
  for (const std::string& line : ConnectToLines(options.loopback_routes))
    listed = listed && Append(connect_to, line);
  if (!listed) return base::Fail(ErrorCode::kNetwork, "out of memory for the request");

  SpeedWatch watch(plan.options.minimum_speed, SpeedWatch::Clock::now());
  Context context{&sink,        h, &options.loopback_routes, std::nullopt, &watch,
                  std::nullopt, options.cancel, nullptr};
  char error_text[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, plan.max_redirects);
  curl_easy_setopt(h, CURLOPT_AUTOREFERER, 1L);
  // An empty cookie file turns the cookie engine on without reading anything. curl
  // reads "-" as standard input, so a file of that name is named by its folder too.
  const std::string cookie_file =
      options.cookie_file == "-" ? "./-" : options.cookie_file;
  curl_easy_setopt(h, CURLOPT_COOKIEFILE, cookie_file.c_str());
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (plan.decode_content) {
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  } else {
    curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  }
  // The system client speaks HTTP/1.1, so its status line reads "HTTP/1.1 ...".
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(plan.options.connect.count()));
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME,
                   static_cast<long>(plan.options.stall.count()));
  const char* agent = options.browser_agent ? kBrowserUserAgent : plan.user_agent;
  if (agent) curl_easy_setopt(h, CURLOPT_USERAGENT, agent);
  if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  if (connect_to) {
    curl_easy_setopt(h, CURLOPT_CONNECT_TO, connect_to.get());
    curl_easy_setopt(h, CURLOPT_PROXY, "");
  }
  if (!options.ca_file.empty())
    curl_easy_setopt(h, CURLOPT_CAINFO, options.ca_file.c_str());
  if (!options.reuse_connections) {
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  }
  if (plan.max_announced_size > 0)
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(plan.max_announced_size));
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &context);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &context);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &context);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);

  const CURLcode code = options.loop
                            ? static_cast<CURLcode>(PerformOnLoop(*options.loop, h))
                            : curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  char* final_url = nullptr;
  curl_easy_getinfo(h, CURLINFO_EFFECTIVE_URL, &final_url);
  const std::string final_address = final_url ? final_url : "";
  // The handle may outlive this frame; nothing of it may point here.
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, nullptr);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, nullptr);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(h, CURLOPT_CONNECT_TO, nullptr);
  if (context.thrown) std::rethrow_exception(context.thrown);
  if (!final_address.empty()) sink.OnFinalUrl(final_address);
  if (context.refused) return base::Fail(ErrorCode::kUnsupported, *context.refused);
  if (context.stop) return std::unexpected(*context.stop);
  if (code == CURLE_OK) return status;
  if (code == CURLE_ABORTED_BY_CALLBACK)
    return base::Fail(ErrorCode::kNetwork, "interrupted");

  std::string detail = curl_easy_strerror(code);
  if (error_text[0] != '\0') detail += std::string(": ") + error_text;
  if (code == CURLE_UNSUPPORTED_PROTOCOL)
    return base::Fail(ErrorCode::kUnsupported, detail);
  if (code == CURLE_FILESIZE_EXCEEDED) return base::Fail(ErrorCode::kTooLarge, detail);
  return base::Fail(ErrorCode::kNetwork, detail);
}

}  // namespace net
