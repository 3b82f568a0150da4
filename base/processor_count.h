// base/processor_count.h: how many logical processors this process may use.
#pragma once

namespace base {

// The number of logical processors, at least 1: on Linux those the process's affinity
// allows as it first asks (taskset, a container's cpuset). Read once per process; any
// thread.
unsigned ProcessorCount();

}  // namespace base
