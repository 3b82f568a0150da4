#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <limits>

#include "base/process_alive.h"

namespace base {

bool ProcessAlive(long pid) {
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return false;
  // Signal 0 is only checked, never sent; EPERM means someone else's process.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace base
