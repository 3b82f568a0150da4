#include "base/hide_file.h"

namespace base {

// A dot-name is all a file manager looks at here.
void HideFile(const std::string&) {}

}  // namespace base
