// velmar-demo-store: serves the bundled demo catalogue (or a generated one, for
// benchmarks) on 127.0.0.1 until SIGINT or SIGTERM, so that velmar-harvest can be tried
// without the internet.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "tools/demo_store.h"

namespace {

constexpr std::string_view kUsage =
    "usage: velmar-demo-store [--port N] [--job-list FILE] [--products N]";

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  tools::StoreOptions options;
  std::string job_list_path;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help") {
      std::cout
          << kUsage << "\n"
          << "  --port N         port on 127.0.0.1 (default 0: a free one)\n"
          << "  --job-list FILE  write the job list for this store's port to FILE\n"
          << "  --products N     N generated products of 18 pictures each instead of the\n"
          << "                   bundled catalogue (benchmarks)\n";
      return 0;
    }
    if ((arg == "--port" || arg == "--job-list" || arg == "--products") && i + 1 < argc) {
      const std::string value = argv[++i];
      if (arg == "--job-list") {
        job_list_path = value;
        continue;
      }
      char* end = nullptr;
      const long number = std::strtol(value.c_str(), &end, 10);
      if (!value.empty() && *end == '\0' && number >= 0 && number <= 65535) {
        (arg == "--port" ? port : options.products) = static_cast<int>(number);
        continue;
      }
    }
    std::cerr << "velmar-demo-store: bad argument " << arg << "\n" << kUsage << "\n";
    return 2;
  }

  // Blocked before the server's threads exist, so they inherit the mask and the
  // signals wait for sigwait below instead of killing the process mid-response.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  tools::DemoStore store(options);
  if (base::Result<void> started = store.Start(port); !started) {
    std::cerr << "velmar-demo-store: " << started.error().detail << "\n";
    return 1;
  }
  if (!job_list_path.empty()) {
    std::ofstream job_list(job_list_path, std::ios::binary | std::ios::trunc);
    job_list << store.JobList();
    job_list.close();
    if (!job_list) {
      std::cerr << "velmar-demo-store: cannot write " << job_list_path << "\n";
      return 1;
    }
  }
  // Printed after the job list is written: a script that waits for this line may use it.
  std::cout << "listening on 127.0.0.1:" << store.port() << std::endl;

  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  store.Stop();
  return 0;
}
