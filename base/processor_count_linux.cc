#include <sched.h>
#include <unistd.h>

#include "base/processor_count.h"

namespace base {

unsigned ProcessorCount() {
  // The processors this process may run on: under taskset or a container's cpuset a
  // thread per online processor would only take turns on the few it has.
  static const unsigned count = [] {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
      const int usable = CPU_COUNT(&allowed);
      if (usable > 0) return static_cast<unsigned>(usable);
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1u;
  }();
  return count;
}

}  // namespace base
