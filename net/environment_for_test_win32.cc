#include <stdlib.h>

#include "net/environment_for_test.h"

namespace net {

// _putenv_s changes the C runtime's copy and the process environment, which is where
// curl looks (GetEnvironmentVariable); an empty value removes the variable.
void SetEnvironmentForTest(const std::string& name, const std::string& value) {
  _putenv_s(name.c_str(), value.c_str());
}

}  // namespace net
