// bench/harvest/store_host.h: the demo stores a benchmark harvests, served from a
// child process, so that the harvest's peak memory and processor time are its own and
// not the store's. The child is forked before the benchmark starts any thread.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "base/result.h"
#include "tools/demo_store.h"

namespace bench {

struct StorePlan {
  tools::StoreOptions options;
  std::string picture_base;  // see DemoStore::SetPictureBase; empty: the store itself
  std::string page_authority;  // see DemoStore::SetPageAuthority; empty: the store itself
  std::string job_list;      // where the child writes the store's job list
};

class StoreHost {
 public:
  StoreHost() = default;
  // Ends the child and waits for it.
  ~StoreHost();
  StoreHost(const StoreHost&) = delete;
  StoreHost& operator=(const StoreHost&) = delete;

  // Forks the child, which makes and starts one store per entry, writes its job list,
  // and serves them all until the host ends. Returns once every store serves. Call
  // while the process has no thread but the main one.
  base::Result<void> Start(const std::vector<StorePlan>& stores);

  // The stores' ports, in the order given to Start.
  const std::vector<int>& ports() const { return ports_; }

 private:
  std::vector<int> ports_;
  pid_t pid_ = -1;
  int lifeline_ = -1;  // the child serves until this closes
};

}  // namespace bench
