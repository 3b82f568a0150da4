/*
 * Makes the folder under a unique name first, then hands it to its owner.
 */
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "base/private_folder.h"
#include "base/system_error.h"

namespace base {

Result<std::string> MakePrivateFolder(std::string_view prefix, const Account& owner) {
  std::string path = "/tmp/" + std::string(prefix) + "XXXXXX";
  // mkdtemp writes the unique tail over the X's in place, so path then holds the real name.
  if (mkdtemp(path.data()) == nullptr) {
    return std::unexpected(SystemError("cannot make a folder " + path, errno));
  }
  if (::chown(path.c_str(), owner.uid, owner.gid) != 0 || ::chmod(path.c_str(), 0700) != 0) {
    // Saved first, since rmdir may overwrite errno.
    const int error = errno;
    ::rmdir(path.c_str());
    return std::unexpected(SystemError("cannot give " + path + " to " + owner.name, error));
  }
  return path;
}

}  // namespace base
