/*
 * On POSIX, an empty value unsets the name; another value overwrites what stood there.
 */
#include <stdlib.h>

#include "net/environment_for_test.h"

namespace net {

void SetEnvironmentForTest(const std::string& name, const std::string& value) {
  if (value.empty())
    ::unsetenv(name.c_str());
  else
    ::setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace net
