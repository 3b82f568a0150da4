#include <windows.h>

#include <string>

#include "base/ensure_folder.h"
#include "base/wide_path.h"
#include "base/windows_error.h"

namespace base {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The part of `path` that names a volume and cannot be made: "C:", "\\server\share"
// or "\\?\C:" and the like, or nothing for a relative path or one from the current
// drive's root ("\a"). Its length in characters.
std::size_t RootLength(const std::wstring& path) {
  if (path.size() >= 2 && path[1] == L':') return 2;
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    // "\\?\C:\..." and "\\.\C:\..." name a drive; "\\server\share\..." a share.
    std::size_t at = 2;
    if (path.size() >= 4 && (path[2] == L'?' || path[2] == L'.') &&
        IsSeparator(path[3])) {
      at = 4;
      if (path.size() >= at + 2 && path[at + 1] == L':') return at + 2;
    }
    for (int parts = 0; parts < 2 && at < path.size(); ++parts) {
      while (at < path.size() && !IsSeparator(path[at])) ++at;
      if (parts == 0) ++at;
    }
    return std::min(at, path.size());
  }
  return 0;
}

Result<void> Make(std::wstring path, std::size_t root) {
  while (path.size() > root && path.size() > 1 && IsSeparator(path.back()))
    path.pop_back();
  if (path.size() <= root || IsFolder(path)) return {};
  if (path.size() == 1 && IsSeparator(path[0])) return {};
  std::size_t slash = path.size();
  while (slash > root && !IsSeparator(path[slash - 1])) --slash;
  if (slash > root) {
    if (Result<void> parent = Make(path.substr(0, slash - 1), root); !parent)
      return parent;
  }
  if (CreateDirectoryW(path.c_str(), nullptr) != 0) return {};
  // Taken before the check below, which would put its own error in its place.
  const DWORD error = GetLastError();
  // Another thread may make the same folder between the test above and this call.
  if (IsFolder(path)) return {};
  return std::unexpected(WindowsError("cannot create folder " + NarrowPath(path), error));
}

// The split into levels happens in UTF-16, where no unit of a character but "\"
// itself equals "\" (0x5C).
Result<void> MakeWide(const std::string& path) {
  const std::wstring wide = WidePath(path);
  return Make(wide, RootLength(wide));
}

}  // namespace

Result<void> MakeFolder(const std::string& path) {
  if (path.empty()) return Fail(ErrorCode::kInvalidArgument, "empty folder path");
  return MakeWide(path);
}

Result<void> EnsureFolder(const std::string& path) {
  if (path.empty())
    return Fail(ErrorCode::kInvalidArgument, "Unable to create directory");
  (void)MakeWide(path);
  return {};
}

}  // namespace base
