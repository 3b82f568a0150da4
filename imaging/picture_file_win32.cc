/*
 * Overwrites an existing file in place on Windows. Opening with TRUNCATE_EXISTING fails if the
 * file is missing and empties it otherwise, so a later write failure leaves only the pieces
 * already written.
 */
#include <windows.h>

#include <algorithm>
#include <string>

#include "base/wide_path.h"
#include "base/windows_error.h"
#include "base/windows_handle.h"
#include "imaging/picture_file.h"

namespace imaging {

base::Result<void> RewritePictureFile(const std::string& path, std::string_view bytes) {
  base::WindowsHandle file(
      CreateFileW(base::WidePath(path).c_str(), GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE)
    return std::unexpected(base::WindowsError("cannot open " + path, GetLastError()));
  std::size_t done = 0;
  // Advances by what was actually written; 2.5 GiB goes out as 1, 1 and 0.5 GiB if each write is
  // complete. A write of zero bytes counts as failure, since the loop would otherwise never end.
  while (done < bytes.size()) {
    // In pieces below 4 GiB, which one WriteFile cannot take.
    const DWORD piece =
        static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD put = 0;
    if (!WriteFile(file.get(), bytes.data() + done, piece, &put, nullptr) || put == 0)
      return std::unexpected(base::WindowsError("cannot write " + path, GetLastError()));
    done += put;
  }
  return {};
}

}  // namespace imaging
