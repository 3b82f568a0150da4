#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/file_lock.h"
#include "base/system_error.h"

namespace base {

// flock, not fcntl's record locks: those belong to the process, so a second run in
// the same process would take the lock the first one holds, and closing any other
// descriptor of the file would let it go.
struct FileLock::State {
  int fd = -1;
  ~State() {
    if (fd >= 0) ::close(fd);
  }
};

FileLock::FileLock(std::unique_ptr<State> state) : state_(std::move(state)) {}
FileLock::FileLock(FileLock&&) noexcept = default;
FileLock& FileLock::operator=(FileLock&&) noexcept = default;
FileLock::~FileLock() = default;

Result<FileLock> FileLock::TryLock(const std::string& path) {
  auto state = std::make_unique<State>();
  // O_NOFOLLOW: a link at the lock's place, dangling or not, would have the lock made
  // or taken wherever it points. O_NONBLOCK: a named pipe would wait for a reader.
  state->fd =
      ::open(path.c_str(),
             O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0666);
  if (state->fd < 0 && errno == ELOOP)
    return Fail(ErrorCode::kIo, "cannot open " + path + ": a symbolic link");
  if (state->fd < 0) return std::unexpected(SystemError("cannot open " + path, errno));
  struct stat info;
  if (::fstat(state->fd, &info) != 0)
    return std::unexpected(SystemError("cannot open " + path, errno));
  // Every run opens the same kind of file: a lock on anything else guards nothing.
  if (!S_ISREG(info.st_mode))
    return Fail(ErrorCode::kIo, "cannot open " + path + ": not a regular file");
  while (::flock(state->fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK)
      return Fail(ErrorCode::kBusy, "locked by another run: " + path);
    return std::unexpected(SystemError("cannot lock " + path, errno));
  }
  return FileLock(std::move(state));
}

}  // namespace base
