#include "base/private_folder.h"

namespace base {

// Nothing on Windows starts a helper as another account yet.
Result<std::string> MakePrivateFolder(std::string_view prefix, const Account& owner) {
  return Fail(ErrorCode::kUnsupported, "no folder " + std::string(prefix) + "* for " +
                                           owner.name + ": not built for Windows");
}

}  // namespace base
