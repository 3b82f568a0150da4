#include <windows.h>

#include "base/file_lock.h"
#include "base/wide_path.h"
#include "base/windows_error.h"

namespace base {

// A byte-range lock on the file's first byte through its own handle: another handle,
// in this process or another, cannot take it, and the system lets it go when the
// handle closes or the process ends.
struct FileLock::State {
  HANDLE file = INVALID_HANDLE_VALUE;
  ~State() {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  }
};

FileLock::FileLock(std::unique_ptr<State> state) : state_(std::move(state)) {}
FileLock::FileLock(FileLock&&) noexcept = default;
FileLock& FileLock::operator=(FileLock&&) noexcept = default;
FileLock::~FileLock() = default;

Result<FileLock> FileLock::TryLock(const std::string& path) {
  auto state = std::make_unique<State>();
  // FILE_FLAG_OPEN_REPARSE_POINT: a link at the lock's place is opened itself, never
  // followed to be made or locked wherever it points.
  state->file = CreateFileW(
      WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
      FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (state->file == INVALID_HANDLE_VALUE)
    return std::unexpected(WindowsError("cannot open " + path, GetLastError()));
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(state->file, &information))
    return std::unexpected(WindowsError("cannot open " + path, GetLastError()));
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return Fail(ErrorCode::kIo, "cannot open " + path + ": a symbolic link");
  if (GetFileType(state->file) != FILE_TYPE_DISK ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return Fail(ErrorCode::kIo, "cannot open " + path + ": not a regular file");
  OVERLAPPED start{};
  if (!LockFileEx(state->file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                  0, &start)) {
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
      return Fail(ErrorCode::kBusy, "locked by another run: " + path);
    return std::unexpected(WindowsError("cannot lock " + path, error));
  }
  return FileLock(std::move(state));
}

}  // namespace base
