#include <windows.h>

#include <cstdlib>

#include "cli/interrupt.h"

namespace cli {
namespace {

std::atomic<bool> stop_requested{false};
std::atomic<bool> run_started{false};

// Runs on a thread of its own that Windows starts for the event, not inside the
// interrupted code as a signal handler does. Ctrl-C and Ctrl-Break ask the run to
// stop, as SIGINT does on Linux; closing the console window or logging off leaves
// the process a few seconds only, so those end it at once.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) std::_Exit(130);
  if (stop_requested.exchange(true) || !run_started.load()) std::_Exit(130);
  return TRUE;
}

}  // namespace

const std::atomic<bool>& StopRequested() { return stop_requested; }

void CatchInterrupts() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

void RunStarted() { run_started.store(true); }

}  // namespace cli
