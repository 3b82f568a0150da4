// base/process_alive.h: whether a process still runs, for telling the files a live run
// is writing from those a dead one left.
#pragma once

namespace base {

// True while a process with this id exists (also one of another user's, and this
// process itself); false for an id no process has, and for 0 and below. An id that a
// new process has taken over counts as alive. Any thread.
bool ProcessAlive(long pid);

}  // namespace base
