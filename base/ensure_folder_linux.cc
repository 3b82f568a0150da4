#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "base/ensure_folder.h"
#include "base/system_error.h"

namespace base {
namespace {

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

Result<void> Make(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty() || path == "/" || IsFolder(path)) return {};
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    if (Result<void> parent = Make(path.substr(0, slash)); !parent) return parent;
  }
  if (mkdir(path.c_str(), 0777) == 0) return {};
  // Taken before the check below, whose stat would put its own (a missing folder's
  // ENOENT) in its place: a read-only file system must be said as one.
  const int error = errno;
  // Another thread may make the same folder between the test above and this call.
  if (IsFolder(path)) return {};
  return std::unexpected(SystemError("cannot create folder " + path, error));
}

}  // namespace

Result<void> MakeFolder(const std::string& path) {
  if (path.empty()) return Fail(ErrorCode::kInvalidArgument, "empty folder path");
  return Make(path);
}

Result<void> EnsureFolder(const std::string& path) {
  if (path.empty())
    return Fail(ErrorCode::kInvalidArgument, "Unable to create directory");
  (void)Make(path);
  return {};
}

}  // namespace base
