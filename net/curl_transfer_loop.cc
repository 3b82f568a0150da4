#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/open_file.h"
#include "base/processor_count.h"
#include "base/system_error.h"
#include "net/curl_easy_setup.h"
#include "net/curl_global.h"
#include "net/loop_perform.h"
#include "net/retry_after.h"
#include "net/transfer_loop.h"
#include "text/ascii_case.h"
#include "text/trim_blanks.h"

namespace net {
namespace {

using base::ErrorCode;

constexpr long long kFileLimit = 256LL << 20;
// curl_multi_poll wakes for sockets, for Download and Cancel (curl_multi_wakeup) and
// for curl's own timers; this only bounds a wait that nothing else ends.
constexpr int kPollMs = 1000;
// Idle connections one loop thread keeps for reuse, over all hosts.
constexpr long kIdleConnections = 256;
constexpr int kCancelCheckMs = 50;
// While transfers are in flight the loop runs them at least this often, so that each
// one's progress callback can nudge it when it has gone quiet (net/curl_easy_setup.cc).
constexpr int kInFlightMs = 100;
// A connection stays in curl's pool for up to 118 s unused; a thread that has started
// a transfer to a host within this long most likely still holds one there.
constexpr auto kWarmFor = std::chrono::seconds(30);

base::Error Abandoned() {
  return {ErrorCode::kNetwork, "transfer abandoned", base::Cause::kStopped};
}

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

// The order's body is its owner's alone before `done` runs: the owner may end it, and
// the memory it counts against, as soon as it hears the outcome.
void Deliver(DownloadOrder& order, const DownloadDone& done, base::Result<void> outcome) {
  order.body.reset();
  Deliver(done, std::move(outcome));
}

// A page transfer set up by the page client, waiting for its CURLcode.
struct Foreign {
  CURL* easy = nullptr;
  std::promise<int> done;
};

// Writes the body into the order's body or, once that spills, its file: only a 2xx
// body, within the bound.
class FileSink : public TransferSink {
 public:
  // All are the Active's, which outlives the sink's use.
  FileSink(std::FILE*& file, const std::string& path, DownloadBody* body)
      : file_(file), path_(path), body_(body) {}

  // Keeps the final response's Retry-After: each status line starts a new head, so a
  // redirect's wait is dropped.
  void OnHeaderLine(std::string_view line) override {
    if (text::EqualsIgnoringAsciiCase(line.substr(0, 5), "http/")) {
      retry_after_.reset();
      announced_ = 0;
      return;
    }
    constexpr std::string_view kLength = "content-length:";
    if (text::EqualsIgnoringAsciiCase(line.substr(0, kLength.size()), kLength)) {
      const std::string_view value = text::TrimBlanks(line.substr(kLength.size()));
      std::from_chars(value.data(), value.data() + value.size(), announced_);
      return;
    }
    const auto now =
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    if (std::optional<std::chrono::seconds> wait = ParseRetryAfter(line, now))
      retry_after_ = wait;
  }

  bool OnBody(long status, std::string_view bytes) override {
    // An error page is no picture: stop at its first byte.
    if (status < 200 || status > 299) {
      stop_ = base::Error{ErrorCode::kHttpStatus,
                          "status " + std::to_string(status),
                          {base::Cause::kHttpStatus, static_cast<int>(status)}};
      return false;
    }
    written_ += static_cast<long long>(bytes.size());
    if (written_ > kFileLimit) {
      stop_ = base::Error{ErrorCode::kTooLarge, "a download over 256 MiB",
                          base::Cause::kTooLarge};
      return false;
    }
    if (body_ != nullptr && !body_->spilled()) {
      // Room for the whole body at once, when the server said how large it is; a body
      // announced past the room left goes to the file from its first byte.
      const bool first = written_ == static_cast<long long>(bytes.size());
      const bool fits = !first || announced_ == 0 || body_->Expect(announced_);
      if (fits && body_->Append(bytes)) return true;
      const std::string held = body_->Spill();
      if (!Open() || !Write(held)) return false;
    }
    return Write(bytes);
  }

  // Opens the file, emptied; false when it cannot be. A download with a body opens it
  // only once the body spills.
  bool Open() {
    file_ = base::OpenFile(path_, "wb");
    if (file_ == nullptr) stop_ = base::SystemError("cannot open " + path_, errno);
    return file_ != nullptr;
  }

  const std::optional<base::Error>& stop() const { return stop_; }
  const std::optional<std::chrono::seconds>& retry_after() const { return retry_after_; }

 private:
  bool Write(std::string_view bytes) {
    if (!bytes.empty() &&
        std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
      stop_ = base::SystemError("write " + path_, errno);
      return false;
    }
    return true;
  }

  std::FILE*& file_;
  const std::string& path_;
  DownloadBody* const body_;
  std::uint64_t announced_ = 0;  // the final head's Content-Length; 0: none
  long long written_ = 0;
  std::optional<base::Error> stop_;
  std::optional<std::chrono::seconds> retry_after_;
};

// The scheme, host and port of a checked address, in lower case: what connections are
// kept by.
std::string OriginOf(const std::string& url) {
  const std::size_t scheme_end = url.find("://");
  const std::size_t end = scheme_end == std::string::npos
                              ? url.size()
                              : url.find_first_of("/?#", scheme_end + 3);
  return text::AsciiLowered(std::string_view(url).substr(0, end));
}

// How every download is asked for, and so every warm-up, whose connection the
// downloads then reuse.
TransferSpec DownloadSpec(TransferOptions options) {
  return TransferSpec{.user_agent = "Mozilla/5.0",
                      .max_announced_size = kFileLimit,
                      // A server may compress a picture whatever it is asked; the file
                      // gets the picture. The bound counts what is written, so it
                      // holds for what a small body expands to.
                      .decode_content = true,
                      .multiplex = true,
                      .picture = true,
                      .options = std::move(options)};
}

struct WarmOrder {
  std::string url;
  TransferOptions options;
};

class DropSink : public TransferSink {
 public:
  void OnHeaderLine(std::string_view) override {}
  bool OnBody(long, std::string_view) override { return true; }
};

// A warm-up's HEAD request; owned by the loop thread alone. Set up as a download is,
// so that the connection it leaves suits the downloads.
struct Warming {
  explicit Warming(TransferOptions options)
      : setup(DownloadSpec(std::move(options)), sink) {}

  DropSink sink;
  EasySetup setup;
};

// One download handed to curl; owned by the loop thread alone.
struct Active {
  explicit Active(Queued queued)
      : id(queued.id),
        order(std::move(queued.order)),
        done(std::move(queued.done)),
        sink(file, order.path, order.body.get()),
        setup(DownloadSpec(order.options), sink) {}

  TransferLoop::Id id = 0;
  DownloadOrder order;
  DownloadDone done;
  CURL* easy = nullptr;
  std::FILE* file = nullptr;
  FileSink sink;
  EasySetup setup;
};

}  // namespace

struct TransferLoop::Impl {
  explicit Impl(Limits limits);
  ~Impl();

  void Run();
  void Start(Queued queued);
  void Finish(Active& active, CURLcode code);
  void Drop(Id id, base::Error why = Abandoned());
  void AbandonAll();
  void StartForeign(std::unique_ptr<Foreign> transfer);
  void EndForeign(CURL* easy, CURLcode code);
  void StartWarmUp(WarmOrder order);
  void EndWarmUp(CURL* easy);
  // Notes a transfer starting to `origin`; true when none had for kWarmFor.
  bool FirstLately(const std::string& origin);

  CURLM* multi = nullptr;
  CURLSH* share = nullptr;
  // This thread's share of the loop's connections per host (0: it takes no download),
  // and the downloads handed to it that have not yet ended; read by Download to pick
  // the thread for the next one.
  std::atomic<long> capacity{0};
  std::atomic<long> load{0};

  std::mutex mutex;  // guards the six below
  Id next_id = 1;
  std::deque<Queued> queued;
  std::vector<Id> cancelled;
  std::optional<long> per_host;  // a new bound, for the loop thread to set
  std::vector<std::unique_ptr<Foreign>> foreign_queued;
  std::vector<WarmOrder> warm_queued;
  bool stopping = false;

  // The loop thread's own.
  std::unordered_map<Id, std::unique_ptr<Active>> active;
  std::unordered_map<CURL*, std::unique_ptr<Foreign>> foreign;
  std::unordered_map<CURL*, std::unique_ptr<Warming>> warming;
  std::unordered_map<std::string, std::chrono::steady_clock::time_point> started_to;
  std::thread thread;
};

TransferLoop::Impl::Impl(Limits limits) {
  EnsureCurlReady();
  multi = curl_multi_init();
  share = curl_share_init();
  if (multi) {
    curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, limits.per_host);
    // By default curl keeps four idle connections per transfer it holds, so while few
    // transfers are added it closes connections the host bound allows, and the next
    // picture pays a new handshake. Idle connections are cheap; keep them all.
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, kIdleConnections);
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
  auto transfer = std::make_unique<Active>(std::move(queued));
  if (transfer->order.body) transfer->order.body->Restart();
  if (base::Result<void> checked = transfer->setup.Check(transfer->order.url); !checked) {
    Deliver(transfer->order, transfer->done, std::unexpected(checked.error()));
    return;
  }
  FirstLately(OriginOf(transfer->setup.url()));
  const std::string& path = transfer->order.path;
  if (path.empty()) {
    Deliver(
        transfer->order, transfer->done,
        base::Fail(ErrorCode::kInvalidArgument, "empty path", base::Cause::kNotFound));
    return;
  }
  if (!transfer->order.body && !transfer->sink.Open()) {
    Deliver(transfer->order, transfer->done, std::unexpected(*transfer->sink.stop()));
    return;
  }
  CURL* h = multi ? curl_easy_init() : nullptr;
  if (!h) {
    if (transfer->file) std::fclose(transfer->file);
    Deliver(transfer->order, transfer->done,
            base::Fail(ErrorCode::kNetwork, "cannot make a transfer handle",
                       base::Cause::kOutOfMemory));
    return;
  }
  transfer->easy = h;
  if (base::Result<void> applied = transfer->setup.Apply(h); !applied) {
    curl_easy_cleanup(h);
    if (transfer->file) std::fclose(transfer->file);
    Deliver(transfer->order, transfer->done, std::unexpected(applied.error()));
    return;
  }
  curl_easy_setopt(h, CURLOPT_PRIVATE, transfer.get());
  if (share) curl_easy_setopt(h, CURLOPT_SHARE, share);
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
  // Removing the handle may still call its progress callback: the outcome comes after.
  curl_multi_remove_handle(multi, transfer.easy);
  base::Result<long> status = base::Fail(ErrorCode::kNetwork, "cannot check the redirect",
                                         base::Cause::kOutOfMemory);
  try {
    status = transfer.setup.Outcome(transfer.easy, code);
  } catch (...) {
    // The route check may run out of memory; the loop serves every product and must
    // not end for it.
  }
  curl_easy_cleanup(transfer.easy);
  transfer.easy = nullptr;

  base::Result<void> outcome;
  if (transfer.sink.stop()) {
    outcome = std::unexpected(*transfer.sink.stop());
  } else if (!status) {
    outcome = std::unexpected(status.error());
  } else if (*status < 200 || *status > 299) {
    outcome = base::Fail(ErrorCode::kHttpStatus, "status " + std::to_string(*status),
                         {base::Cause::kHttpStatus, static_cast<int>(*status)});
  }
  if (transfer.file && std::fclose(transfer.file) != 0 && outcome)
    outcome = std::unexpected(base::SystemError("cannot close " + transfer.order.path, errno));
  transfer.file = nullptr;

  // Taken out of the map first: `done` may queue more, and the record goes with it.
  std::unique_ptr<Active> owned;
  if (auto found = active.find(transfer.id); found != active.end()) {
    owned = std::move(found->second);
    active.erase(found);
  }
  if (!outcome && transfer.sink.retry_after() && transfer.order.on_retry_after) {
    try {
      transfer.order.on_retry_after(*transfer.sink.retry_after());
    } catch (...) {
    }
  }
  Deliver(transfer.order, transfer.done, std::move(outcome));
}

void TransferLoop::Impl::Drop(Id id, base::Error why) {
  const auto found = active.find(id);
  if (found == active.end()) return;
  Active& transfer = *found->second;
  transfer.setup.Stop(std::move(why));
  Finish(transfer, CURLE_ABORTED_BY_CALLBACK);
}

void TransferLoop::Impl::AbandonAll() {
  while (!active.empty()) Drop(active.begin()->first);
  while (!foreign.empty()) EndForeign(foreign.begin()->first, CURLE_ABORTED_BY_CALLBACK);
  while (!warming.empty()) EndWarmUp(warming.begin()->first);
}

bool TransferLoop::Impl::FirstLately(const std::string& origin) {
  const auto now = std::chrono::steady_clock::now();
  const auto [last, first] = started_to.try_emplace(origin, now);
  if (first) return true;
  const bool lately = now - last->second < kWarmFor;
  last->second = now;
  return !lately;
}

// Every failure here is the warm-up's own: the downloads open their connections as
// they would have without it.
void TransferLoop::Impl::StartWarmUp(WarmOrder order) {
  // The options may point at a run's stop flag, which need not outlive the warm-up.
  order.options.cancel = nullptr;
  if (!multi || !order.options.reuse_connections) return;
  auto warm = std::make_unique<Warming>(std::move(order.options));
  if (!warm->setup.Check(order.url)) return;
  if (!FirstLately(OriginOf(warm->setup.url()))) return;
  CURL* h = curl_easy_init();
  if (!h) return;
  if (!warm->setup.Apply(h)) {
    curl_easy_cleanup(h);
    return;
  }
  curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  if (share) curl_easy_setopt(h, CURLOPT_SHARE, share);
  if (curl_multi_add_handle(multi, h) != CURLM_OK) {
    curl_easy_cleanup(h);
    return;
  }
  warming.emplace(h, std::move(warm));
}

// Removing the handle leaves its connection, if it is sound, in the multi's pool.
void TransferLoop::Impl::EndWarmUp(CURL* easy) {
  const auto found = warming.find(easy);
  if (found == warming.end()) return;
  curl_multi_remove_handle(multi, easy);
  curl_easy_cleanup(easy);
  warming.erase(found);
}

void TransferLoop::Impl::StartForeign(std::unique_ptr<Foreign> transfer) {
  CURL* easy = transfer->easy;
  if (!multi) {
    transfer->done.set_value(CURLE_FAILED_INIT);
    return;
  }
  if (share) curl_easy_setopt(easy, CURLOPT_SHARE, share);
  if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
    curl_easy_setopt(easy, CURLOPT_SHARE, nullptr);
    transfer->done.set_value(CURLE_FAILED_INIT);
    return;
  }
  foreign.emplace(easy, std::move(transfer));
}

// The share is the loop thread's alone (it has no locks), so the handle leaves it here,
// before its owner may touch the handle again.
void TransferLoop::Impl::EndForeign(CURL* easy, CURLcode code) {
  const auto found = foreign.find(easy);
  if (found == foreign.end()) return;
  std::unique_ptr<Foreign> transfer = std::move(found->second);
  foreign.erase(found);
  curl_multi_remove_handle(multi, easy);
  curl_easy_setopt(easy, CURLOPT_SHARE, nullptr);
  transfer->done.set_value(code);
}

void TransferLoop::Impl::Run() {
  for (;;) {
    std::deque<Queued> starting;
    std::vector<Id> cancelling;
    std::optional<long> bound;
    std::vector<std::unique_ptr<Foreign>> pages;
    std::vector<WarmOrder> warm_ups;
    bool stop = false;
    {
      const std::lock_guard lock(mutex);
      starting.swap(queued);
      cancelling.swap(cancelled);
      bound.swap(per_host);
      pages.swap(foreign_queued);
      warm_ups.swap(warm_queued);
      stop = stopping;
    }
    // The multi handle is the loop thread's alone, so its settings change here.
    if (bound && multi) curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, *bound);
    if (stop) {
      for (Queued& order : starting)
        Deliver(order.order, order.done, std::unexpected(Abandoned()));
      for (auto& page : pages) page->done.set_value(CURLE_ABORTED_BY_CALLBACK);
      AbandonAll();
      // A `done` above may have queued more.
      const std::lock_guard lock(mutex);
      if (queued.empty() && foreign_queued.empty()) return;
      continue;
    }
    for (Queued& order : starting) {
      const bool cancelled_already =
          std::find(cancelling.begin(), cancelling.end(), order.id) != cancelling.end();
      if (cancelled_already) {
        Deliver(order.order, order.done, std::unexpected(Abandoned()));
      } else {
        Start(std::move(order));
      }
    }
    for (Id id : cancelling) Drop(id);
    for (auto& page : pages) StartForeign(std::move(page));
    for (WarmOrder& warm_up : warm_ups) StartWarmUp(std::move(warm_up));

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
      if (warming.contains(message->easy_handle)) {
        EndWarmUp(message->easy_handle);
        continue;
      }
      if (foreign.contains(message->easy_handle)) {
        const CURLcode code = message->data.result;
        EndForeign(message->easy_handle, code);
        continue;
      }
      void* user = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &user);
      // Finish changes the multi's message list, so the result is read first.
      const CURLcode code = message->data.result;
      Finish(*static_cast<Active*>(user), code);
    }
    // A caller's cancel flag is looked at between waits, so while any transfer has one
    // the waits are short; a page transfer's own progress callback looks at its flag.
    bool watching = !foreign.empty();
    std::vector<Id> interrupted;
    for (const auto& [id, transfer] : active) {
      const std::atomic<bool>* cancel = transfer->order.options.cancel;
      if (!cancel) continue;
      watching = true;
      if (cancel->load()) interrupted.push_back(id);
    }
    for (Id id : interrupted)
      Drop(id, base::Error{ErrorCode::kNetwork, "interrupted", base::Cause::kStopped});
    int wait = watching ? kCancelCheckMs : kPollMs;
    if (!active.empty() || !foreign.empty() || !warming.empty())
      wait = std::min(wait, kInFlightMs);
    curl_multi_poll(multi, nullptr, 0, wait, nullptr);
  }
}

namespace {

// The share of `per_host` connections that download thread `k` of `threads` keeps to:
// the shares add up to `per_host`, and where there are fewer connections than threads
// the last threads get 0 and take no download.
long ShareOf(long per_host, std::size_t threads, std::size_t k) {
  const long n = static_cast<long>(threads);
  const long index = static_cast<long>(k);
  return per_host / n + (index < per_host % n ? 1 : 0);
}

}  // namespace

TransferLoop::TransferLoop(Limits limits) {
  const std::size_t threads = static_cast<std::size_t>(std::max(1, limits.threads));
  const long per_host = std::max(1L, limits.per_host);
  // With several threads the first carries the pages alone, with the whole bound, and
  // the downloads share it out among the others.
  impls_.push_back(std::make_unique<Impl>(Limits{.per_host = per_host}));
  impls_.back()->capacity = threads == 1 ? per_host : 0;
  for (std::size_t k = 1; k < threads; ++k) {
    const long share = ShareOf(per_host, threads - 1, k - 1);
    impls_.push_back(std::make_unique<Impl>(Limits{.per_host = std::max(1L, share)}));
    impls_.back()->capacity = share;
  }
}

TransferLoop::~TransferLoop() = default;

TransferLoop::Id TransferLoop::Download(DownloadOrder order, DownloadDone done) {
  // The thread with the fewest downloads for its share of the connections.
  std::size_t pick = 0;
  double best = 0;
  for (std::size_t k = 0; k < impls_.size(); ++k) {
    const long capacity = impls_[k]->capacity;
    if (capacity <= 0) continue;
    const double weight = static_cast<double>(impls_[k]->load + 1) / capacity;
    if (best == 0 || weight < best) {
      pick = k;
      best = weight;
    }
  }
  Impl& impl = *impls_[pick];
  ++impl.load;
  DownloadDone counted = [&impl, done = std::move(done)](base::Result<void> outcome) {
    --impl.load;
    if (done) done(std::move(outcome));
  };
  Id id = 0;
  {
    const std::lock_guard lock(impl.mutex);
    id = impl.next_id++;
    impl.queued.push_back({id, std::move(order), std::move(counted)});
  }
  curl_multi_wakeup(impl.multi);
  // The thread is in the id, so that Cancel finds it.
  return id * impls_.size() + pick;
}

std::future<base::Result<void>> TransferLoop::Download(DownloadOrder order) {
  auto promise = std::make_shared<std::promise<base::Result<void>>>();
  std::future<base::Result<void>> outcome = promise->get_future();
  Download(std::move(order), [promise](base::Result<void> result) {
    promise->set_value(std::move(result));
  });
  return outcome;
}

void TransferLoop::SetHostConnections(long per_host) {
  per_host = std::max(1L, per_host);
  const std::size_t download_threads = impls_.size() == 1 ? 1 : impls_.size() - 1;
  for (std::size_t k = 0; k < impls_.size(); ++k) {
    Impl& impl = *impls_[k];
    const bool pages_only = k == 0 && impls_.size() > 1;
    const long share =
        pages_only ? 0
                   : ShareOf(per_host, download_threads, impls_.size() == 1 ? 0 : k - 1);
    {
      const std::lock_guard lock(impl.mutex);
      impl.per_host = pages_only ? per_host : std::max(1L, share);
    }
    impl.capacity = share;
    curl_multi_wakeup(impl.multi);
  }
}

void TransferLoop::WarmUp(const std::string& url, const TransferOptions& options) {
  for (const std::unique_ptr<Impl>& impl : impls_) {
    if (impl->capacity <= 0) continue;
    {
      const std::lock_guard lock(impl->mutex);
      impl->warm_queued.push_back({url, options});
    }
    curl_multi_wakeup(impl->multi);
  }
}

void TransferLoop::Cancel(Id id) {
  Impl& impl = *impls_[id % impls_.size()];
  {
    const std::lock_guard lock(impl.mutex);
    impl.cancelled.push_back(id / impls_.size());
  }
  curl_multi_wakeup(impl.multi);
}

int PerformOnLoop(TransferLoop& loop, void* easy) {
  auto transfer = std::make_unique<Foreign>();
  transfer->easy = static_cast<CURL*>(easy);
  std::future<int> done = transfer->done.get_future();
  // Pages go to the first thread: alone there when the loop has several, so that a
  // run's first pages never wait behind its downloads' share of the bound.
  TransferLoop::Impl& impl = *loop.impls_.front();
  {
    const std::lock_guard lock(impl.mutex);
    impl.foreign_queued.push_back(std::move(transfer));
  }
  curl_multi_wakeup(impl.multi);
  return done.get();
}

TransferLoop& TransferLoop::Shared() {
  // On a 20 ms link one thread that receives, decrypts and writes every picture of
  // a run is what the run waits for, while processors are left; on fewer than four
  // processors the stamping needs them all.
  static TransferLoop* const loop = [] {
    const unsigned processors = base::ProcessorCount();
    const unsigned threads = processors < 4 ? 1 : 1 + std::min(processors / 4, 4u);
    return new TransferLoop(Limits{.threads = static_cast<int>(threads)});
  }();
  return *loop;
}

}  // namespace net
