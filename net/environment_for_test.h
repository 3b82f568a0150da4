// net/environment_for_test.h: setting the process environment in tests (a proxy for
// curl to find), on Linux and Windows alike.
#pragma once

#include <string>

namespace net {

// Sets `name` to `value`, or removes it when `value` is empty. Not thread-safe: call
// while no other thread reads the environment.
void SetEnvironmentForTest(const std::string& name, const std::string& value);

}  // namespace net
