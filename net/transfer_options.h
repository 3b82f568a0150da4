// net/transfer_options.h: the knobs of FetchRaw's and DownloadToFile's transfers.
// Callers use the defaults but for the legacy mode, which turns minimum_speed off; tests
// shorten the waits and the benchmark turns reuse off.
#pragma once

#include <chrono>

#include "net/minimum_speed.h"

namespace net {

struct TransferOptions {
  std::chrono::milliseconds connect{15'000};
  // No data at all for this long fails the transfer.
  std::chrono::seconds stall{30};
  // A live trickle fails too (kNetwork, the detail names the rule); off in the legacy
  // mode.
  MinimumSpeed minimum_speed;
  // Keep connections and DNS answers for the calling thread's next transfer. Off, each
  // call connects afresh and closes its connection before it returns.
  bool reuse_connections = true;
};

}  // namespace net
