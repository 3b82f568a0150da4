// base/process_alive.h: whether a process still runs, for the names that carry a
// process id (the temporary-name rule): what a live process made is still its own.
#pragma once

namespace base {

// False only when no process with id `process_id` exists; a process that exists but
// may not be signalled or opened counts as running, so a doubt keeps its files. Any
// thread.
bool ProcessAlive(unsigned long process_id);

}  // namespace base
