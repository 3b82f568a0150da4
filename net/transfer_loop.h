// net/transfer_loop.h: picture downloads of a whole run in flight together, on one
// thread or a few. Products hand their pictures in and get each one's outcome back, so
// that their stamping can go on while other transfers wait on the network. The loop keeps
// connections, DNS answers and TLS sessions for every later download to the same host,
// speaks HTTP/2 where a server offers it over TLS (one connection then carries many
// pictures), and opens at most a bounded number of connections per host however many
// products ask at once, so that a seller's run never looks like an attack to the
// picture servers.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "net/download_body.h"
#include "net/transfer_options.h"

namespace net {

// A body sent with a Content-Encoding curl knows (gzip, deflate, br, zstd) is stored
// decoded; each is offered in Accept-Encoding. The options are those of every other
// transfer: the stall rule and the minimum speed, the cookies file, the browser's
// agent, the trusted certificates and a test's loopback routes (checked on the first
// request and on every redirect, as net/loopback_routes.h says) all hold here too; blanks
// in the address go as %20. A connection made through a route is never reused by a
// transfer without it.
struct DownloadOrder {
  std::string url;
  // A file the caller has made (normally a temporary file beside the picture's final
  // name); the body replaces its contents. The caller keeps it: the loop never renames
  // or removes it, and has closed it once the outcome is delivered.
  std::string path;
  // When set, the body goes here instead, as long as its memory allows
  // (net/download_body.h), and into `path` only once it spills: only then is the file
  // opened and emptied, and a body that stays in memory leaves it untouched. Each
  // attempt restarts it; the loop lets go of it before the outcome is delivered.
  std::shared_ptr<DownloadBody> body = nullptr;
  TransferOptions options;
  // Told of the wait a failed download's final answer asked for in its Retry-After
  // header (as net/retry_after.h reads it), on the thread that runs `done`, just
  // before it; not called when the download succeeded or the answer named no wait.
  // May be empty.
  std::function<void(std::chrono::seconds)> on_retry_after = {};
};

// The outcome of one download: kUnsupported (a scheme other than http/https, first or
// behind a redirect), kInvalidArgument (a Location holding a control byte, which is not
// followed; an empty path), kHttpStatus (a final status outside 2xx), kNetwork (no
// connection, a broken one, a stall, the minimum speed, options.picture_deadline, an
// abandoned transfer), kTooLarge (a body over 256 MiB), kIo (the file). options.cancel
// turning true ends the transfer within about 50 ms with kNetwork ("interrupted").
// After a failure the file holds whatever part of the body came, and the caller
// discards it.
using DownloadDone = std::function<void(base::Result<void>)>;

class TransferLoop {
 public:
  using Id = std::uint64_t;

  static constexpr long kDefaultHostConnections = 16;

  struct Limits {
    // Connections open at once to one host (name and port), across every order. An
    // HTTP/2 host needs one (the loop waits for a host's first connection to learn
    // whether it multiplexes); an HTTP/1.1 host carries one transfer per connection.
    long per_host = kDefaultHostConnections;
    // Threads, each with a curl multi and connections of its own, so that one thread's
    // receiving, decrypting and writing holds up no other. With one, pages
    // (net/loop_perform.h) and downloads share its connections and the bound. With
    // more, the first carries the pages alone, under the whole bound, and the others
    // the downloads, which share the bound out (each download goes to the thread with
    // the fewest for its share): the downloads together keep to `per_host`, and so do
    // the pages; an HTTP/2 host gets one connection per thread.
    int threads = 1;
  };

  // Starts the loop's threads.
  explicit TransferLoop(Limits limits);
  TransferLoop() : TransferLoop(Limits{}) {}
  // Abandons what is still in flight: every order's `done` has run (with kNetwork for
  // the abandoned ones) before the destructor returns. No call may overlap it.
  ~TransferLoop();
  TransferLoop(const TransferLoop&) = delete;
  TransferLoop& operator=(const TransferLoop&) = delete;

  // Queues a download and returns at once. `done` runs exactly once, on one of the
  // loop's threads, after the file is closed; it must be quick (it holds up that
  // thread's transfers) and may call Download or Cancel. An exception from it is
  // dropped. Any thread.
  Id Download(DownloadOrder order, DownloadDone done);
  // The same, with the outcome as a future.
  std::future<base::Result<void>> Download(DownloadOrder order);

  // Makes a connection to the host of `url`, TLS handshake included, on each thread
  // that takes downloads, so that the downloads to come find it open: a HEAD request
  // for `url`, whose answer is dropped and whose connection stays with the thread's
  // others (curl lends a connect-only connection to no later transfer). A thread that
  // has started a transfer to that scheme, host and port in the last half minute sends
  // none. It counts against the bound on connections per host like a download, and
  // whatever becomes of it (no such host, a refused route, a bad status) is dropped
  // unseen. Any thread.
  void WarmUp(const std::string& url, const TransferOptions& options);

  // Changes the bound on connections per host (at least 1) for transfers that start
  // afterwards; connections already open stay until they end. Any thread.
  void SetHostConnections(long per_host);

  // Abandons the download: its `done` soon runs with kNetwork, unless it has run or
  // is running already. An unknown or finished id is ignored. Any thread.
  void Cancel(Id id);

  // The process's loop, made on first use and never destroyed (its threads may still
  // serve pool threads while the process ends): one thread below four processors;
  // from four, one for the pages and one for the downloads for every four
  // processors, at most four. Any thread.
  static TransferLoop& Shared();

 private:
  friend int PerformOnLoop(TransferLoop& loop, void* easy);  // net/loop_perform.h
  struct Impl;
  std::vector<std::unique_ptr<Impl>> impls_;
};

}  // namespace net
