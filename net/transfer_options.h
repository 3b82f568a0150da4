// net/transfer_options.h: the knobs of FetchRaw's and DownloadToFile's transfers.
// Callers use the defaults; tests shorten the waits and the benchmark turns reuse off.
#pragma once

#include <atomic>
#include <chrono>
#include <string>

namespace net {

struct TransferOptions {
  std::chrono::milliseconds connect{15'000};
  // No data at all for this long fails the transfer.
  std::chrono::seconds stall{30};
  // Keep connections and DNS answers for the calling thread's next transfer. Off, each
  // call connects afresh and closes its connection before it returns.
  bool reuse_connections = true;
  // Empty: servers are checked against the system's certificate store. Otherwise only
  // the certificates in this PEM file are trusted (the benchmark's TLS proxy).
  std::string ca_file;
  // When set and true, a transfer in progress is abandoned and fails with kNetwork
  // ("interrupted"). Must outlive the transfer; read from the transfer's thread.
  const std::atomic<bool>* cancel = nullptr;
};

}  // namespace net
