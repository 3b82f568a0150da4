#include <sys/stat.h>

#include <string>

#include "base/ensure_folder.h"

namespace base {
namespace {

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// True when the folder exists afterwards.
bool Ensure(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty() || path == "/" || IsFolder(path)) return true;
  const std::size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 && !Ensure(path.substr(0, slash))) {
    return false;
  }
  // Another thread may make the same folder between the test above and this call.
  return mkdir(path.c_str(), 0777) == 0 || IsFolder(path);
}

}  // namespace

Result<void> EnsureFolder(const std::string& path) {
  if (path.empty())
    return Fail(ErrorCode::kInvalidArgument, "Unable to create directory");
  Ensure(path);
  return {};
}

}  // namespace base
