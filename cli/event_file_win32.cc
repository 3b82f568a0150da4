#include <windows.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>

#include "base/wide_path.h"
#include "base/windows_error.h"
#include "cli/event_file.h"

namespace cli {
namespace {

class WindowsEventFile : public EventFile {
 public:
  WindowsEventFile(HANDLE file, std::string path) : file_(file), path_(std::move(path)) {}
  ~WindowsEventFile() override { CloseHandle(file_); }

  base::Result<void> Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      if (abandoned_.load()) return base::Fail(base::ErrorCode::kIo, "abandoned");
      DWORD put = 0;
      const DWORD size =
          static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
      if (!WriteFile(file_, bytes.data(), size, &put, nullptr)) {
        if (abandoned_.load()) return base::Fail(base::ErrorCode::kIo, "abandoned");
        return std::unexpected(
            base::WindowsError("cannot write " + path_, GetLastError()));
      }
      bytes.remove_prefix(put);
    }
    return {};
  }

  // A pipe whose reader stops reading holds WriteFile; CancelIoEx ends it, from any
  // thread, synchronous or not.
  void Abort() override {
    abandoned_.store(true);
    CancelIoEx(file_, nullptr);
  }

 private:
  const HANDLE file_;
  const std::string path_;
  std::atomic<bool> abandoned_{false};
};

}  // namespace

base::Result<std::unique_ptr<EventFile>> OpenEventFile(const std::string& path) {
  // A named pipe without a server fails here at once (ERROR_PIPE_BUSY or
  // ERROR_FILE_NOT_FOUND), so opening never waits.
  const HANDLE file =
      CreateFileW(base::WidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return std::unexpected(base::WindowsError("cannot write " + path, GetLastError()));
  return std::make_unique<WindowsEventFile>(file, path);
}

base::Result<std::unique_ptr<EventFile>> OpenStandardOutputEvents() {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE own = nullptr;
  if (out == nullptr || out == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), out, GetCurrentProcess(), &own, 0, FALSE,
                       DUPLICATE_SAME_ACCESS))
    return std::unexpected(
        base::WindowsError("cannot write standard output", GetLastError()));
  return std::make_unique<WindowsEventFile>(own, "standard output");
}

}  // namespace cli
