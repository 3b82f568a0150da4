#include <signal.h>
#include <unistd.h>

#include "cli/interrupt.h"

namespace cli {
namespace {

std::atomic<bool> stop_requested{false};
std::atomic<bool> run_started{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void OnSignal(int) {
  if (stop_requested.exchange(true) || !run_started.load()) {
    constexpr char kSaid[] = "velmar-harvest: interrupted\n";
    (void)!::write(STDERR_FILENO, kSaid, sizeof kSaid - 1);
    _exit(130);
  }
}

}  // namespace

const std::atomic<bool>& StopRequested() { return stop_requested; }

void CatchInterrupts() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

void RunStarted() { run_started.store(true); }

}  // namespace cli
