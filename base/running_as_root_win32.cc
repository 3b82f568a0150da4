#include "base/running_as_root.h"

namespace base {

// An elevated administrator is no root: nothing the engine does changes with it.
bool RunningAsRoot() { return false; }

}  // namespace base
