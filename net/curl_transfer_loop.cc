#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/system_error.h"
#include "net/address_blanks.h"
#include "net/curl_global.h"
#include "net/loopback_routes.h"
#include "net/minimum_speed.h"
#include "net/transfer_loop.h"
#include "text/ascii_case.h"

namespace net {
namespace {

using base::ErrorCode;

constexpr long long kFileLimit = 256LL << 20;
// curl_multi_poll wakes for sockets, for Download and Cancel (curl_multi_wakeup) and
// for curl's own timers; this only bounds a wait that nothing else ends.
constexpr int kPollMs = 1000;
constexpr int kCancelCheckMs = 50;

// curl would guess a scheme for an address without one; an address cut from a page
// must say what it is.
bool NamesHttpScheme(std::string_view url) {
  return text::EqualsIgnoringAsciiCase(url.substr(0, 7), "http://") ||
         text::EqualsIgnoringAsciiCase(url.substr(0, 8), "https://");
}

base::Error Abandoned() { return {ErrorCode::kNetwork, "transfer abandoned"}; }

void Deliver(const DownloadDone& done, base::Result<void> outcome) {
  // The loop serves every product of the process: a caller's exception must not end
  // it, nor leave curl's frames early.
  try {
    if (done) done(std::move(outcome));
  } catch (...) {
  }
}

struct Queued {
  TransferLoop::Id id;
  DownloadOrder order;
  DownloadDone done;
};

struct ListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using List = std::unique_ptr<curl_slist, ListFree>;

// One download handed to curl; owned by the loop thread alone.
struct Active {
  TransferLoop::Id id = 0;
  DownloadOrder order;
  DownloadDone done;
  CURL* easy = nullptr;
  std::FILE* file = nullptr;
  long long written = 0;
  std::optional<base::Error> stop;  // why a callback ended the transfer
  List connect_to;                  // the routes, for as long as curl may read them
  std::string cookie_file;
  std::optional<SpeedWatch> watch;  // made when the transfer starts
  char error_text[CURL_ERROR_SIZE] = "";
};

// Ends a live trickle: the minimum speed is checked whenever curl reports progress,
// which it does at least once a second.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  Active& active = *static_cast<Active*>(user);
  if (!active.stop) active.stop = active.watch->Check(SpeedWatch::Clock::now());
  return active.stop ? 1 : 0;
}

// With routes, every Location is checked before curl follows it: the last moment
// before the next host's name would be looked up. Every Location counts, whatever the
// status: stricter than curl, never laxer.
std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  Active& active = *static_cast<Active*>(user);
  active.watch->Count(size * count);
  if (active.order.options.loopback_routes.empty()) return size * count;
  std::string_view line(data, size * count);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
    line.remove_suffix(1);
  if (!text::EqualsIgnoringAsciiCase(line.substr(0, 9), "location:")) return size * count;
  std::string_view location = line.substr(9);
  while (!location.empty() && (location.front() == ' ' || location.front() == '\t'))
    location.remove_prefix(1);
  while (!location.empty() && (location.back() == ' ' || location.back() == '\t'))
    location.remove_suffix(1);
  if (location.empty()) return size * count;
  char* current = nullptr;
  curl_easy_getinfo(active.easy, CURLINFO_EFFECTIVE_URL, &current);
  try {
    if (std::optional<std::string> refused = RouteRefusal(
            active.order.options.loopback_routes, current ? current : "", location)) {
      active.stop = base::Error{ErrorCode::kUnsupported, *refused};
      return 0;
    }
  } catch (...) {
    active.stop = base::Error{ErrorCode::kNetwork, "cannot check the redirect"};
    return 0;
  }
  return size * count;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  Active& active = *static_cast<Active*>(user);
  active.watch->Count(size * count);
  long status = 0;
  curl_easy_getinfo(active.easy, CURLINFO_RESPONSE_CODE, &status);
  // An error page is no picture: stop at its first byte.
  if (status < 200 || status > 299) {
    active.stop = base::Error{ErrorCode::kHttpStatus, "status " + std::to_string(status)};
    return 0;
  }
  const std::size_t bytes = size * count;
  active.written += static_cast<long long>(bytes);
  if (active.written > kFileLimit) {
    active.stop = base::Error{ErrorCode::kTooLarge, "a download over 256 MiB"};
    return 0;
  }
  if (bytes > 0 && std::fwrite(data, 1, bytes, active.file) != bytes) {
    active.stop = base::SystemError("write " + active.order.path, errno);
    return 0;
  }
  return bytes;
}

}  // namespace

struct TransferLoop::Impl {
  explicit Impl(Limits limits);
  ~Impl();

  void Run();
  void Start(Queued queued);
  void Finish(Active& active, CURLcode code);
  void Drop(Id id, base::Error why = Abandoned());
  void AbandonAll();

  CURLM* multi = nullptr;
  CURLSH* share = nullptr;

  std::mutex mutex;  // guards the four below
  Id next_id = 1;
  std::deque<Queued> queued;
  std::vector<Id> cancelled;
  bool stopping = false;

  // The loop thread's own.
  std::unordered_map<Id, std::unique_ptr<Active>> active;
  std::thread thread;
};

TransferLoop::Impl::Impl(Limits limits) {
  EnsureCurlReady();
  multi = curl_multi_init();
  share = curl_share_init();
  if (multi) {
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, limits.per_host);
    curl_multi_setopt(multi, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_MULTIPLEX));
  }
  // Only the loop thread's handles use the share, so it needs no lock functions: the
  // connections, DNS answers and TLS sessions of one download serve the next.
  if (share) {
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  }
  thread = std::thread([this] { Run(); });
}

TransferLoop::Impl::~Impl() {
  {
    const std::lock_guard lock(mutex);
    stopping = true;
  }
  if (multi) curl_multi_wakeup(multi);
  thread.join();
  // The handles that used the share are gone, so it can go before the multi.
  if (share) curl_share_cleanup(share);
  if (multi) curl_multi_cleanup(multi);
}

void TransferLoop::Impl::Start(Queued queued) {
  queued.order.url = WithBlanksEncoded(queued.order.url);
  if (!NamesHttpScheme(queued.order.url)) {
    Deliver(queued.done, base::Fail(ErrorCode::kUnsupported,
                                    "not an http or https address: " + queued.order.url));
    return;
  }
  if (!queued.order.options.loopback_routes.empty()) {
    if (std::optional<std::string> refused =
            RouteRefusal(queued.order.options.loopback_routes, "", queued.order.url)) {
      Deliver(queued.done, base::Fail(ErrorCode::kUnsupported, *refused));
      return;
    }
  }
  if (queued.order.path.empty()) {
    Deliver(queued.done, base::Fail(ErrorCode::kInvalidArgument, "empty path"));
    return;
  }
  auto transfer = std::make_unique<Active>();
  transfer->id = queued.id;
  transfer->order = std::move(queued.order);
  transfer->done = std::move(queued.done);
  const DownloadOrder& order = transfer->order;
  transfer->file = std::fopen(order.path.c_str(), "wb");
  if (!transfer->file) {
    Deliver(transfer->done,
            std::unexpected(base::SystemError("cannot open " + order.path, errno)));
    return;
  }
  CURL* h = curl_easy_init();
  if (!h || !multi) {
    if (h) curl_easy_cleanup(h);
    std::fclose(transfer->file);
    Deliver(transfer->done,
            base::Fail(ErrorCode::kNetwork, "cannot make a transfer handle"));
    return;
  }
  transfer->easy = h;
  curl_easy_setopt(h, CURLOPT_URL, order.url.c_str());
  curl_easy_setopt(h, CURLOPT_PRIVATE, transfer.get());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 20L);
  curl_easy_setopt(h, CURLOPT_AUTOREFERER, 1L);
  // Each handle is new, so the cookies its responses set live for this download only;
  // an empty cookie file turns the engine on without reading anything. curl reads "-"
  // as standard input, so a file of that name is named by its folder too.
  transfer->cookie_file =
      order.options.cookie_file == "-" ? "./-" : order.options.cookie_file;
  curl_easy_setopt(h, CURLOPT_COOKIEFILE, transfer->cookie_file.c_str());
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(h, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  // A second download to a host whose first connection is still being made waits to
  // learn whether that connection multiplexes, instead of opening one of its own. Only
  // over TLS: plain http is HTTP/1.1 here, and waiting there would hold every later
  // download behind a first one that the server is slow to answer.
  if (text::EqualsIgnoringAsciiCase(order.url.substr(0, 8), "https://"))
    curl_easy_setopt(h, CURLOPT_PIPEWAIT, 1L);
  curl_easy_setopt(h, CURLOPT_USERAGENT,
                   order.options.browser_agent ? kBrowserUserAgent : "Mozilla/5.0");
  if (!order.options.loopback_routes.empty()) {
    for (const std::string& line : ConnectToLines(order.options.loopback_routes)) {
      curl_slist* longer = curl_slist_append(transfer->connect_to.get(), line.c_str());
      if (!longer) {
        curl_easy_cleanup(h);
        std::fclose(transfer->file);
        Deliver(transfer->done,
                base::Fail(ErrorCode::kNetwork, "out of memory for the routes"));
        return;
      }
      transfer->connect_to.release();
      transfer->connect_to.reset(longer);
    }
    curl_easy_setopt(h, CURLOPT_CONNECT_TO, transfer->connect_to.get());
    // A proxy would look the name up.
    curl_easy_setopt(h, CURLOPT_PROXY, "");
  }
  transfer->watch.emplace(order.options.minimum_speed, SpeedWatch::Clock::now());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, transfer.get());
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, transfer.get());
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kFileLimit));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(order.options.connect.count()));
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME,
                   static_cast<long>(order.options.stall.count()));
  if (!order.options.reuse_connections) {
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  }
  if (!order.options.ca_file.empty())
    curl_easy_setopt(h, CURLOPT_CAINFO, order.options.ca_file.c_str());
  if (share) curl_easy_setopt(h, CURLOPT_SHARE, share);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, transfer.get());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, transfer->error_text);
  if (curl_multi_add_handle(multi, h) != CURLM_OK) {
    Finish(*transfer, CURLE_FAILED_INIT);
    return;
  }
  const Id id = transfer->id;
  active.emplace(id, std::move(transfer));
}

// Ends the transfer, closes its file and delivers the outcome; `active` no longer
// holds it afterwards.
void TransferLoop::Impl::Finish(Active& transfer, CURLcode code) {
  long status = 0;
  curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
  curl_multi_remove_handle(multi, transfer.easy);
  curl_easy_cleanup(transfer.easy);
  transfer.easy = nullptr;

  base::Result<void> outcome;
  if (transfer.stop) {
    outcome = std::unexpected(*transfer.stop);
  } else if (code != CURLE_OK) {
    std::string detail = curl_easy_strerror(code);
    if (transfer.error_text[0] != '\0') detail += std::string(": ") + transfer.error_text;
    const ErrorCode kind = code == CURLE_UNSUPPORTED_PROTOCOL ? ErrorCode::kUnsupported
                           : code == CURLE_FILESIZE_EXCEEDED  ? ErrorCode::kTooLarge
                                                              : ErrorCode::kNetwork;
    outcome = base::Fail(kind, detail);
  } else if (status < 200 || status > 299) {
    outcome = base::Fail(ErrorCode::kHttpStatus, "status " + std::to_string(status));
  }
  if (std::fclose(transfer.file) != 0 && outcome)
    outcome = std::unexpected(base::SystemError("cannot close " + transfer.order.path, errno));
  transfer.file = nullptr;

  // Taken out of the map first: `done` may queue more, and the record goes with it.
  std::unique_ptr<Active> owned;
  if (auto found = active.find(transfer.id); found != active.end()) {
    owned = std::move(found->second);
    active.erase(found);
  }
  Deliver(transfer.done, std::move(outcome));
}

void TransferLoop::Impl::Drop(Id id, base::Error why) {
  const auto found = active.find(id);
  if (found == active.end()) return;
  Active& transfer = *found->second;
  transfer.stop = std::move(why);
  Finish(transfer, CURLE_ABORTED_BY_CALLBACK);
}

void TransferLoop::Impl::AbandonAll() {
  while (!active.empty()) Drop(active.begin()->first);
}

void TransferLoop::Impl::Run() {
  for (;;) {
    std::deque<Queued> starting;
    std::vector<Id> cancelling;
    bool stop = false;
    {
      const std::lock_guard lock(mutex);
      starting.swap(queued);
      cancelling.swap(cancelled);
      stop = stopping;
    }
    if (stop) {
      for (Queued& order : starting) Deliver(order.done, std::unexpected(Abandoned()));
      AbandonAll();
      // A `done` above may have queued more.
      const std::lock_guard lock(mutex);
      if (queued.empty()) return;
      continue;
    }
    for (Queued& order : starting) {
      const bool cancelled_already =
          std::find(cancelling.begin(), cancelling.end(), order.id) != cancelling.end();
      if (cancelled_already) {
        Deliver(order.done, std::unexpected(Abandoned()));
      } else {
        Start(std::move(order));
      }
    }
    for (Id id : cancelling) Drop(id);

    if (!multi) {
      // Start has failed every order; nothing but the next call can change that.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    int running = 0;
    curl_multi_perform(multi, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      void* user = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &user);
      // Finish changes the multi's message list, so the result is read first.
      const CURLcode code = message->data.result;
      Finish(*static_cast<Active*>(user), code);
    }
    // A caller's cancel flag is looked at between waits, so while any transfer has one
    // the waits are short.
    bool watching = false;
    std::vector<Id> interrupted;
    for (const auto& [id, transfer] : active) {
      const std::atomic<bool>* cancel = transfer->order.options.cancel;
      if (!cancel) continue;
      watching = true;
      if (cancel->load()) interrupted.push_back(id);
    }
    for (Id id : interrupted) Drop(id, base::Error{ErrorCode::kNetwork, "interrupted"});
    curl_multi_poll(multi, nullptr, 0, watching ? kCancelCheckMs : kPollMs, nullptr);
  }
}

TransferLoop::TransferLoop(Limits limits) : impl_(std::make_unique<Impl>(limits)) {}

TransferLoop::~TransferLoop() = default;

TransferLoop::Id TransferLoop::Download(DownloadOrder order, DownloadDone done) {
  Id id = 0;
  {
    const std::lock_guard lock(impl_->mutex);
    id = impl_->next_id++;
    impl_->queued.push_back({id, std::move(order), std::move(done)});
  }
  curl_multi_wakeup(impl_->multi);
  return id;
}

std::future<base::Result<void>> TransferLoop::Download(DownloadOrder order) {
  auto promise = std::make_shared<std::promise<base::Result<void>>>();
  std::future<base::Result<void>> outcome = promise->get_future();
  Download(std::move(order), [promise](base::Result<void> result) {
    promise->set_value(std::move(result));
  });
  return outcome;
}

void TransferLoop::Cancel(Id id) {
  {
    const std::lock_guard lock(impl_->mutex);
    impl_->cancelled.push_back(id);
  }
  curl_multi_wakeup(impl_->multi);
}

TransferLoop& TransferLoop::Shared() {
  static TransferLoop* const loop = new TransferLoop();
  return *loop;
}

}  // namespace net
