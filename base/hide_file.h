// base/hide_file.h: keeping the program's own bookkeeping files out of a seller's sight
// in a file manager. On Linux a file whose name begins with "." is hidden already; on
// Windows the file also gets the hidden attribute.
#pragma once

#include <string>

namespace base {

// Marks the file at `path` hidden where the system has such a mark; a file that cannot
// be marked is left as it is. Any thread.
void HideFile(const std::string& path);

}  // namespace base
