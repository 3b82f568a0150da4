#include <windows.h>

#include <atomic>
#include <string>

#include "base/wide_path.h"
#include "imaging/picture_file.h"

namespace imaging {
namespace {

// "<what> <path>: <the system's description>", in the system's language and ANSI code
// page, like the path.
std::string Describe(const char* what, const std::string& path, DWORD error) {
  char* message = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<char*>(&message), 0, nullptr);
  std::string text = length > 0 ? std::string(message, length)
                                : "error " + std::to_string(error);
  LocalFree(message);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' ||
                           text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  return std::string(what) + " " + path + ": " + text;
}

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }
  bool Close() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return CloseHandle(handle) != 0;
  }

 private:
  HANDLE handle_;
};

// A name no other call uses: the process id tells processes apart, the counter
// threads and calls; CREATE_NEW settles what is left (a stale file of an ended
// process).
std::string TemporaryName(const std::string& path, unsigned attempt) {
  static std::atomic<unsigned long> counter{0};
  return path + ".stamp-" + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(counter.fetch_add(1, std::memory_order_relaxed)) + "-" +
         std::to_string(attempt);
}

}  // namespace

base::Result<std::string> ReadPictureFile(const std::string& path) {
  // Others may read, write or rename the file meanwhile, as on Linux. A folder does
  // not open without FILE_FLAG_BACKUP_SEMANTICS.
  Handle file(CreateFileW(base::WidePath(path).c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE)
    return base::Fail(base::ErrorCode::kIo, Describe("cannot open", path, GetLastError()));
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
    if (!ReadFile(file.get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done),
                  &got, nullptr)) {
      return base::Fail(base::ErrorCode::kIo, Describe("cannot read", path, GetLastError()));
    }
    if (got == 0) break;  // shrank while we read: what is there is the file
    done += got;
  }
  bytes.resize(done);
  return bytes;
}

base::Result<void> ReplacePictureFile(const std::string& path, std::string_view bytes) {
  if (path.empty()) return base::Fail(base::ErrorCode::kInvalidArgument, "empty path");
  const std::wstring wide_path = base::WidePath(path);
  const DWORD existing = GetFileAttributesW(wide_path.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES) {
    if ((existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
      return base::Fail(base::ErrorCode::kIo, "not a regular file: " + path);
    // The rename would fail on a read-only file anyway, but only after the whole
    // new picture was written.
    if ((existing & FILE_ATTRIBUTE_READONLY) != 0)
      return base::Fail(base::ErrorCode::kIo,
                        Describe("may not write", path, ERROR_ACCESS_DENIED));
  }
  HANDLE created = INVALID_HANDLE_VALUE;
  std::string temporary;
  std::wstring wide_temporary;
  DWORD error = 0;
  for (unsigned attempt = 0; created == INVALID_HANDLE_VALUE && attempt < 16; ++attempt) {
    temporary = TemporaryName(path, attempt);
    wide_temporary = base::WidePath(temporary);
    created = CreateFileW(wide_temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    error = GetLastError();
    if (created == INVALID_HANDLE_VALUE && error != ERROR_FILE_EXISTS) break;
  }
  if (created == INVALID_HANDLE_VALUE)
    return base::Fail(base::ErrorCode::kIo, Describe("cannot create", temporary, error));
  Handle file(created);
  struct Remover {
    const std::wstring& path;
    bool keep = false;
    ~Remover() {
      if (!keep) DeleteFileW(path.c_str());
    }
  } remover{wide_temporary};
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD put = 0;
    if (!WriteFile(file.get(), bytes.data() + done, chunk, &put, nullptr) || put == 0) {
      return base::Fail(base::ErrorCode::kIo,
                        Describe("cannot write", temporary, GetLastError()));
    }
    done += put;
  }
  if (!file.Close())
    return base::Fail(base::ErrorCode::kIo, Describe("cannot write", temporary, GetLastError()));
  if (!MoveFileExW(wide_temporary.c_str(), wide_path.c_str(), MOVEFILE_REPLACE_EXISTING))
    return base::Fail(base::ErrorCode::kIo, Describe("cannot replace", path, GetLastError()));
  remover.keep = true;
  return {};
}

}  // namespace imaging
