/*
 * Asks for the effective user id, so a setuid-root program counts as root.
 */
#include <unistd.h>

#include "base/running_as_root.h"

namespace base {

bool RunningAsRoot() { return geteuid() == 0; }

}  // namespace base
