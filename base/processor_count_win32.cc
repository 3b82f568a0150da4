#include <windows.h>

#include "base/processor_count.h"

namespace base {

unsigned ProcessorCount() {
  // All processor groups: GetSystemInfo counts only the calling thread's group, at
  // most 64 processors.
  static const unsigned count = [] {
    const DWORD active = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return active > 0 ? static_cast<unsigned>(active) : 1u;
  }();
  return count;
}

}  // namespace base
