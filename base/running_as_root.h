// base/running_as_root.h: whether this process holds the system's highest privilege.
#pragma once

namespace base {

// True when this process runs as root (effective user id 0). Windows has no such
// account and gives false. Any thread.
bool RunningAsRoot();

}  // namespace base
