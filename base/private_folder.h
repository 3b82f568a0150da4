// base/private_folder.h: a fresh folder for one user alone, for a helper program's
// state that no other account may read or change.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace base {

// A user account by its numeric ids, as the system gives them.
struct Account {
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  std::string name;  // for messages
};

// Makes a new folder "/tmp/<prefix>XXXXXX" (a unique tail) that only `owner` may enter
// (mode 0700, owned by `owner`), and returns its path. Giving it to another account
// takes root. Fails with kIo, the cause in the detail; a folder that could not be given
// away is removed again. Not built for Windows, which gives kUnsupported. Any thread.
Result<std::string> MakePrivateFolder(std::string_view prefix, const Account& owner);

}  // namespace base
