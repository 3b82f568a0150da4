#include "net/curl_transfer.h"

#include <curl/curl.h>

#include <array>
#include <memory>
#include <mutex>
#include <string>

#include "net/curl_easy_setup.h"
#include "net/curl_global.h"
#include "net/loop_perform.h"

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

}  // namespace

base::Result<long> Transfer(const std::string& url, const TransferSpec& plan,
                            TransferSink& sink) {
  EasySetup setup(plan, sink);
  if (base::Result<void> checked = setup.Check(url); !checked)
    return std::unexpected(checked.error());
  EnsureCurlReady();
  Easy own;
  CURL* h = nullptr;
  // Routes go into the handle's DNS and connection caches, which the thread's handle
  // would keep for later calls: routed transfers get a handle of their own. So do those
  // on a loop, which uses the loop's share in place of the process's.
  if (plan.options.reuse_connections && plan.options.loopback_routes.empty() &&
      !plan.options.loop) {
    h = ThreadHandle();
  } else {
    own.reset(curl_easy_init());
    h = own.get();
  }
  if (!h)
    return base::Fail(ErrorCode::kNetwork, "cannot make a transfer handle",
                      base::Cause::kOutOfMemory);
  if (base::Result<void> applied = setup.Apply(h); !applied)
    return std::unexpected(applied.error());
  const int code = plan.options.loop ? PerformOnLoop(*plan.options.loop, h)
                                     : static_cast<int>(curl_easy_perform(h));
  return setup.Outcome(h, code);
}

}  // namespace net
