// base/find_program.h: where a program lies on the search path, as a shell finds it.
#pragma once

#include <string>

namespace base {

// The absolute path of `name` in `search_path` (as PATH: folders separated by ':' on
// POSIX systems, ';' on Windows, where ".exe" is tried as well), or empty when no
// folder holds an executable file of that name. Relative folders, the current one
// included, are never searched. A `name` holding a folder separator is returned when it
// is executable. Any thread.
std::string FindProgram(const std::string& name, const std::string& search_path);

}  // namespace base
