/*
 * Writes into an exclusively created file beside the target and swaps it in with rename(), so a
 * reader of the target finds the old content or the new. Begin makes a State that owns the
 * descriptor and the temporary path, Write appends to it, and Commit closes it, checks the target
 * and renames. The done flag says whether the temporary still has to be unlinked; a State
 * destroyed while it is false cleans up after itself.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/replace_file.h"
#include "base/system_error.h"

namespace base {

struct FileReplacement::State {
  std::string target;
  std::string temporary;
  int fd = -1;
  bool done = false;  // committed or abandoned: nothing left to remove

  ~State() {
    if (fd >= 0) ::close(fd);
    if (!done) ::unlink(temporary.c_str());
  }
};

FileReplacement::FileReplacement(std::unique_ptr<State> state) : state_(std::move(state)) {}
FileReplacement::FileReplacement(FileReplacement&&) noexcept = default;
// Assigning over a replacement in progress destroys its State and with it the temporary file. The
// moved-from object has no State, so its methods must not be called.
FileReplacement& FileReplacement::operator=(FileReplacement&&) noexcept = default;
FileReplacement::~FileReplacement() = default;

Result<FileReplacement> FileReplacement::Begin(const std::string& target) {
  if (target.empty()) return Fail(ErrorCode::kInvalidArgument, "empty path");
  auto state = std::make_unique<State>();
  state->target = target;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // Each attempt takes a new counter value: if a stale "a.jpg.part-1234-0" exists, the next try
    // is "a.jpg.part-1234-1".
    state->temporary = TemporaryName(target, ::getpid());
    // Mode 0666 leaves the permissions to the umask, as for any new file.
    state->fd = ::open(state->temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                       0666);
    if (state->fd >= 0) return FileReplacement(std::move(state));
    if (errno != EEXIST) {
      const int error = errno;
      state->done = true;  // nothing was made
      return std::unexpected(SystemError("cannot create " + state->temporary, error));
    }
  }
  // The last name tried is a file that someone else made, so the destructor must not unlink it.
  state->done = true;
  return Fail(ErrorCode::kIo, "no free temporary name beside " + target);
}

Result<void> FileReplacement::Write(std::string_view bytes) {
  if (state_->fd < 0) return Fail(ErrorCode::kIo, "write after close: " + state_->temporary);
  while (!bytes.empty()) {
    const ssize_t put = ::write(state_->fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return std::unexpected(SystemError("cannot write " + state_->temporary, errno));
    // write() may take less than it was offered: with 10 bytes left and put at 4, the next turn
    // offers the other 6.
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return {};
}

Result<void> FileReplacement::Close() {
  if (state_->fd < 0) return {};
  const int fd = state_->fd;
  // Cleared whatever close() returns, so that Abandon and the destructor do not close a number
  // that may by then belong to another file.
  state_->fd = -1;
  if (::close(fd) != 0)
    return std::unexpected(SystemError("cannot write " + state_->temporary, errno));
  return {};
}

Result<void> FileReplacement::Commit() {
  if (Result<void> closed = Close(); !closed) {
    Abandon();
    return closed;
  }
  struct stat existing;
  // A target that cannot be examined skips the checks and the chmod, so a new file keeps the bits
  // the umask left. For an existing one the mask 07777 drops the file type (0100640 gives 0640),
  // and the bits are set before the rename makes the file visible under its final name.
  if (::stat(state_->target.c_str(), &existing) == 0) {
    Error refusal{ErrorCode::kIo, ""};
    if (!S_ISREG(existing.st_mode)) {
      refusal.detail = "not a regular file: " + state_->target;
    } else if (::access(state_->target.c_str(), W_OK) != 0) {
      // rename() would replace a read-only file too; a file we may not write keeps
      // its content.
      refusal = SystemError("may not write " + state_->target, errno);
    }
    if (!refusal.detail.empty()) {
      Abandon();
      return std::unexpected(refusal);
    }
    ::chmod(state_->temporary.c_str(), existing.st_mode & 07777);
  }
  if (::rename(state_->temporary.c_str(), state_->target.c_str()) != 0) {
    // Saved first, because the unlink in Abandon may overwrite errno.
    const int error = errno;
    Abandon();
    return std::unexpected(SystemError("cannot replace " + state_->target, error));
  }
  state_->done = true;
  return {};
}

void FileReplacement::Abandon() {
  if (state_->fd >= 0) ::close(state_->fd);
  state_->fd = -1;
  if (!state_->done) ::unlink(state_->temporary.c_str());
  state_->done = true;
}

const std::string& FileReplacement::target() const { return state_->target; }
const std::string& FileReplacement::temporary_path() const { return state_->temporary; }

}  // namespace base
