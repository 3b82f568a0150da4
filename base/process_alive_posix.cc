#include <signal.h>
#include <sys/types.h>

#include <cerrno>
#include <limits>

#include "base/process_alive.h"

namespace base {

bool ProcessAlive(unsigned long process_id) {
  // Ids past pid_t (and 0, which names our process group) name no process of their own.
  if (process_id == 0 ||
      process_id > static_cast<unsigned long>(std::numeric_limits<pid_t>::max()))
    return false;
  // Signal 0 checks without sending anything; EPERM means it exists under another user.
  return ::kill(static_cast<pid_t>(process_id), 0) == 0 || errno != ESRCH;
}

}  // namespace base
