#include <windows.h>

#include <cerrno>

#include "base/read_file.h"
#include "base/system_error.h"
#include "base/wide_path.h"
#include "base/windows_error.h"
#include "base/windows_handle.h"

namespace base {

Result<std::string> ReadFile(const std::string& path, std::uint64_t max_bytes,
                             FinalLink link) {
  // Others may read, write or rename the file meanwhile, as on Linux. A folder does
  // not open without FILE_FLAG_BACKUP_SEMANTICS. FILE_FLAG_OPEN_REPARSE_POINT opens a
  // link itself, which is then told apart by its attributes.
  WindowsHandle file(CreateFileW(
      WidePath(path).c_str(), GENERIC_READ,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
      FILE_ATTRIBUTE_NORMAL |
          (link == FinalLink::kRefuse ? FILE_FLAG_OPEN_REPARSE_POINT : 0),
      nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A folder answers "access denied"; the real cause is named, as on Linux.
    const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
    if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return std::unexpected(SystemError("cannot open " + path, EISDIR));
    }
    return std::unexpected(WindowsError("cannot open " + path, error));
  }
  if (link == FinalLink::kRefuse) {
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileInformationByHandle(file.get(), &information) &&
        (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
      return Fail(ErrorCode::kIo, "cannot open " + path + ": a symbolic link");
  }
  // A pipe or a device opens too; reading it could wait forever.
  LARGE_INTEGER size;
  if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileSizeEx(file.get(), &size))
    return Fail(ErrorCode::kIo, "cannot read " + path + ": not a regular file");
  if (static_cast<std::uint64_t>(size.QuadPart) > max_bytes)
    return Fail(
        ErrorCode::kTooLarge,
        "cannot read " + path + ": larger than " + std::to_string(max_bytes) + " bytes",
        Cause::kTooLarge);
  std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD got = 0;
    if (!::ReadFile(file.get(), bytes.data() + done,
                    static_cast<DWORD>(bytes.size() - done), &got, nullptr)) {
      return std::unexpected(WindowsError("cannot read " + path, GetLastError()));
    }
    if (got == 0) break;  // shrank while we read: what is there is the file
    done += got;
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace base
