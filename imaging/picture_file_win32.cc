#include <windows.h>
// <windows.h> names its ReplaceFileA/W function ReplaceFile by a macro, which would
// rename ours.
#undef ReplaceFile

#include <algorithm>
#include <string>

#include "base/replace_file.h"
#include "base/wide_path.h"
#include "base/windows_error.h"
#include "imaging/picture_file.h"

namespace imaging {
namespace {

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

}  // namespace

base::Result<std::string> ReadPictureFile(const std::string& path) {
  // Others may read, write or rename the file meanwhile, as on Linux. A folder does
  // not open without FILE_FLAG_BACKUP_SEMANTICS.
  Handle file(CreateFileW(base::WidePath(path).c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE)
    return std::unexpected(base::WindowsError("cannot open " + path, GetLastError()));
  // A pipe or a device opens too; reading it could wait forever.
  LARGE_INTEGER size;
  if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileSizeEx(file.get(), &size))
    return base::Fail(base::ErrorCode::kIo, "not a regular file: " + path);
  if (static_cast<std::uint64_t>(size.QuadPart) > kMaxPictureFileBytes)
    return base::Fail(base::ErrorCode::kTooLarge, "file too large: " + path);
  std::string bytes(static_cast<std::size_t>(size.QuadPart), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD got = 0;
    if (!ReadFile(file.get(), bytes.data() + done,
                  static_cast<DWORD>(bytes.size() - done), &got, nullptr)) {
      return std::unexpected(base::WindowsError("cannot read " + path, GetLastError()));
    }
    if (got == 0) break;  // shrank while we read: what is there is the file
    done += got;
  }
  bytes.resize(done);
  return bytes;
}

base::Result<void> ReplacePictureFile(const std::string& path, std::string_view bytes) {
  return base::ReplaceFile(path, bytes);
}

base::Result<void> RewritePictureFile(const std::string& path, std::string_view bytes) {
  Handle file(CreateFileW(base::WidePath(path).c_str(), GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE)
    return std::unexpected(base::WindowsError("cannot open " + path, GetLastError()));
  std::size_t done = 0;
  while (done < bytes.size()) {
    // In pieces below 4 GiB, which one WriteFile cannot take.
    const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD put = 0;
    if (!WriteFile(file.get(), bytes.data() + done, piece, &put, nullptr) || put == 0)
      return std::unexpected(base::WindowsError("cannot write " + path, GetLastError()));
    done += put;
  }
  return {};
}

}  // namespace imaging
