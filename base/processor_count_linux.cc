/*
 * Asks sysconf on the first call and keeps the answer; a failure (-1) counts as one processor.
 */
#include <unistd.h>

#include "base/processor_count.h"

namespace base {

unsigned ProcessorCount() {
  static const unsigned count = [] {
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1u;
  }();
  return count;
}

}  // namespace base
