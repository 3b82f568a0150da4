// cli/interrupt.h: Ctrl-C and SIGTERM ask the run to stop instead of killing it, so
// that transfers in flight are abandoned and their temporary files removed.
#pragma once

#include <atomic>

namespace cli {

// The process-wide stop flag, set by the first interrupt or termination request; a
// second one ends the process at once with exit code 130.
const std::atomic<bool>& StopRequested();

// Installs the handlers. Call once, early in main. Until RunStarted, the first request
// ends the process at once with exit code 130: no transfer is in flight yet, and what
// comes before the run (reading a list from a pipe, opening an events file) may wait
// for ever.
void CatchInterrupts();

// From now on the first request only asks the run to stop. Call right before the run
// is started; StopRequested tells whether a request came in between.
void RunStarted();

}  // namespace cli
