#include <windows.h>
// <windows.h> names its ReplaceFileA/W function ReplaceFile by a macro, which would
// rename ours.
#undef ReplaceFile

#include <string>

#include "base/replace_file.h"
#include "base/wide_path.h"
#include "base/windows_error.h"

namespace base {

struct FileReplacement::State {
  std::string target;
  std::string temporary;
  std::wstring wide_temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  bool done = false;  // committed or abandoned: nothing left to remove

  ~State() {
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (!done) DeleteFileW(wide_temporary.c_str());
  }
};

FileReplacement::FileReplacement(std::unique_ptr<State> state)
    : state_(std::move(state)) {}
FileReplacement::FileReplacement(FileReplacement&&) noexcept = default;
FileReplacement& FileReplacement::operator=(FileReplacement&&) noexcept = default;
FileReplacement::~FileReplacement() = default;

Result<FileReplacement> FileReplacement::Begin(const std::string& target) {
  if (target.empty()) return Fail(ErrorCode::kInvalidArgument, "empty path");
  auto state = std::make_unique<State>();
  state->target = target;
  for (int attempt = 0; attempt < 100; ++attempt) {
    state->temporary = TemporaryName(target, GetCurrentProcessId());
    state->wide_temporary = WidePath(state->temporary);
    // Others may read the file by its path before Commit, as on Linux; the handle is
    // not inherited by programs this process starts.
    state->file = CreateFileW(state->wide_temporary.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (state->file != INVALID_HANDLE_VALUE) return FileReplacement(std::move(state));
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
      state->done = true;  // nothing was made
      return std::unexpected(WindowsError("cannot create " + state->temporary, error));
    }
  }
  state->done = true;
  return Fail(ErrorCode::kIo, "no free temporary name beside " + target);
}

Result<void> FileReplacement::Write(std::string_view bytes) {
  if (state_->file == INVALID_HANDLE_VALUE)
    return Fail(ErrorCode::kIo, "write after close: " + state_->temporary);
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD put = 0;
    if (!WriteFile(state_->file, bytes.data(), chunk, &put, nullptr) || put == 0)
      return std::unexpected(
          WindowsError("cannot write " + state_->temporary, GetLastError()));
    bytes.remove_prefix(put);
  }
  return {};
}

Result<void> FileReplacement::Close() {
  if (state_->file == INVALID_HANDLE_VALUE) return {};
  const HANDLE file = state_->file;
  state_->file = INVALID_HANDLE_VALUE;
  if (!CloseHandle(file))
    return std::unexpected(
        WindowsError("cannot write " + state_->temporary, GetLastError()));
  return {};
}

Result<void> FileReplacement::Commit() {
  if (Result<void> closed = Close(); !closed) {
    Abandon();
    return closed;
  }
  const std::wstring wide_target = WidePath(state_->target);
  const DWORD existing = GetFileAttributesW(wide_target.c_str());
  if (existing != INVALID_FILE_ATTRIBUTES) {
    Error refusal{ErrorCode::kIo, ""};
    if ((existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
      refusal.detail = "not a regular file: " + state_->target;
    } else if ((existing & FILE_ATTRIBUTE_READONLY) != 0) {
      // Windows' own answer for a read-only target; checked first so that the
      // refusal reads the same as on Linux.
      refusal = WindowsError("may not write " + state_->target, ERROR_ACCESS_DENIED);
    }
    if (!refusal.detail.empty()) {
      Abandon();
      return std::unexpected(refusal);
    }
  }
  // Unlike rename() on Linux, this needs the flag to replace an existing file. The
  // replaced file's attributes and security go with it: the new file has the folder's
  // inherited ones, which is what a picture written anew has anyway.
  if (!MoveFileExW(state_->wide_temporary.c_str(), wide_target.c_str(),
                   MOVEFILE_REPLACE_EXISTING)) {
    const DWORD error = GetLastError();
    Abandon();
    return std::unexpected(WindowsError("cannot replace " + state_->target, error));
  }
  state_->done = true;
  return {};
}

void FileReplacement::Abandon() {
  if (state_->file != INVALID_HANDLE_VALUE) CloseHandle(state_->file);
  state_->file = INVALID_HANDLE_VALUE;
  if (!state_->done) DeleteFileW(state_->wide_temporary.c_str());
  state_->done = true;
}

const std::string& FileReplacement::target() const { return state_->target; }
const std::string& FileReplacement::temporary_path() const { return state_->temporary; }

}  // namespace base
