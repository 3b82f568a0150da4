// cli/interrupt.h: Ctrl-C and SIGTERM ask the run to stop instead of killing it, so
// that transfers in flight are abandoned and their temporary files removed.
#pragma once

#include <atomic>

namespace cli {

// The process-wide stop flag, set by the first interrupt or termination request; a
// second one ends the process at once with exit code 130.
const std::atomic<bool>& StopRequested();

// Installs the handlers. Call once, early in main.
void CatchInterrupts();

}  // namespace cli
