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

class StoreHost {
 public:
  StoreHost() = default;
  // Ends the child and waits for it.
  ~StoreHost();
  StoreHost(const StoreHost&) = delete;
  StoreHost& operator=(const StoreHost&) = delete;

  // Forks the child, which makes and starts one store per entry, writes each store's
  // job list to the path at the same place in `job_lists`, and serves them until the
  // host ends. Returns once every store serves. Call while the process has no thread
  // but the main one.
  base::Result<void> Start(const std::vector<tools::StoreOptions>& stores,
                           const std::vector<std::string>& job_lists);

  // The stores' ports, in the order given to Start.
  const std::vector<int>& ports() const { return ports_; }

 private:
  std::vector<int> ports_;
  pid_t pid_ = -1;
  int lifeline_ = -1;  // the child serves until this closes
};

}  // namespace bench
