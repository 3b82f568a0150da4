#include "net/curl_transfer.h"

#include <curl/curl.h>

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/curl_easy_setup.h"
#include "net/curl_global.h"
#include "net/loop_perform.h"

namespace net {
namespace {

using base::ErrorCode;

// DNS answers and TLS sessions are shared by every pooled handle, behind one lock per
// kind of data. Connections are not: curl does not support sharing its connection
// cache between threads that transfer at once, so each handle keeps its own.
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

// Never destroyed: handles that transfer after main() has returned still point at it.
CURLSH* Share() {
  static ProcessShare* const share = new ProcessShare();
  return share->get();
}

struct EasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using Easy = std::unique_ptr<CURL, EasyCleanup>;

// The handles of transfers that keep their connections, each lent to one call at a
// time (curl lets a handle move between threads, never serve two at once). The last
// handle given back goes out first, so a thread's calls in a row reuse its connection
// unless another thread's call came in between; there are never more handles than calls
// that ran at once. They belong to no thread: a thread_local handle with a destructor
// is unsound in the MinGW build, whose runtime frees a thread's thread_local storage
// before it runs their destructors, so the cleanup wrote into freed heap.
class HandlePool {
 public:
  CURL* Take() {
    {
      const std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        CURL* easy = idle_.back();
        idle_.pop_back();
        return easy;
      }
    }
    CURL* easy = curl_easy_init();
    if (easy && Share()) curl_easy_setopt(easy, CURLOPT_SHARE, Share());
    return easy;
  }

  // curl_easy_reset drops every option but keeps the connection cache and the share.
  void Give(CURL* easy) noexcept {
    // A null cookie file drops the call's cookies and curl's list of cookie files,
    // which curl_easy_reset would forget without freeing.
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, nullptr);
    curl_easy_reset(easy);
    try {
      const std::lock_guard lock(mutex_);
      idle_.push_back(easy);
      return;
    } catch (...) {
    }
    curl_easy_cleanup(easy);
  }

 private:
  std::mutex mutex_;
  std::vector<CURL*> idle_;
};

// Never destroyed, like the share: other threads may still transfer while the process
// ends.
HandlePool& Pool() {
  static HandlePool* const pool = new HandlePool();
  return *pool;
}

struct GiveBack {
  void operator()(CURL* easy) const { Pool().Give(easy); }
};
using Lent = std::unique_ptr<CURL, GiveBack>;

}  // namespace

base::Result<long> Transfer(const std::string& url, const TransferSpec& plan,
                            TransferSink& sink) {
  EasySetup setup(plan, sink);
  if (base::Result<void> checked = setup.Check(url); !checked)
    return std::unexpected(checked.error());
  EnsureCurlReady();
  Easy own;
  Lent lent;
  CURL* h = nullptr;
  // Routes go into the handle's DNS and connection caches, which a pooled handle would
  // keep for later calls: routed transfers get a handle of their own. So do those on a
  // loop, which uses the loop's share in place of the process's.
  if (plan.options.reuse_connections && plan.options.loopback_routes.empty() &&
      !plan.options.loop) {
    lent.reset(Pool().Take());
    h = lent.get();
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
