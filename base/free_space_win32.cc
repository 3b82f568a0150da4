#include <windows.h>

#include <string>

#include "base/free_space.h"
#include "base/wide_path.h"
#include "base/windows_error.h"

namespace base {

Result<std::uint64_t> FreeBytes(const std::string& path) {
  // Windows asks by folder; a file's room is its folder's.
  std::wstring folder = WidePath(path);
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    const std::size_t slash = folder.find_last_of(L"\\/");
    folder = slash == std::wstring::npos ? L"." : folder.substr(0, slash + 1);
  }
  // What the caller may use: the user's quota counts, as f_bavail does on Linux.
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr))
    return std::unexpected(WindowsError("cannot ask the free space of " + path, GetLastError()));
  return static_cast<std::uint64_t>(available.QuadPart);
}

}  // namespace base
