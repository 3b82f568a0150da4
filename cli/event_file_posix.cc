#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <ctime>
#include <string>
#include <utility>

#include "base/system_error.h"
#include "cli/event_file.h"

namespace cli {
namespace {

// How often a Write that waits for a slow reader looks whether it was abandoned.
constexpr int kAbortCheckMs = 100;

class PosixEventFile : public EventFile {
 public:
  // `blocking`: the descriptor is shared with other processes, so its flags stay as
  // they are.
  PosixEventFile(int fd, std::string path, bool blocking = false)
      : fd_(fd), path_(std::move(path)), blocking_(blocking) {}
  ~PosixEventFile() override { ::close(fd_); }

  base::Result<void> Write(std::string_view bytes) override {
    // A reader that closes its end would raise SIGPIPE, which ends the process; held
    // back on this thread, it turns into EPIPE for this write alone.
    sigset_t pipe_signal, before;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
    base::Result<void> written = WriteAll(bytes);
    if (!written) {
      const timespec now{};
      while (sigtimedwait(&pipe_signal, nullptr, &now) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return written;
  }

  void Abort() override { abandoned_.store(true); }

 private:
  base::Result<void> WriteAll(std::string_view bytes) {
    while (!bytes.empty()) {
      if (abandoned_.load()) return base::Fail(base::ErrorCode::kIo, "abandoned");
      std::size_t size = bytes.size();
      if (blocking_) {
        // Written only once there is room, and no more than a pipe takes at once, so
        // that the write itself hardly ever waits.
        pollfd ready{fd_, POLLOUT, 0};
        if (::poll(&ready, 1, kAbortCheckMs) == 0) continue;
        size = std::min<std::size_t>(size, PIPE_BUF);
      }
      const ssize_t n = ::write(fd_, bytes.data(), size);
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        // The descriptor stays non-blocking, so a reader that stops reading leaves
        // this loop waiting in short steps that Abort can end.
        pollfd ready{fd_, POLLOUT, 0};
        (void)::poll(&ready, 1, kAbortCheckMs);
        continue;
      }
      return std::unexpected(
          base::SystemError("cannot write " + path_, n < 0 ? errno : EIO));
    }
    return {};
  }

  const int fd_;
  const std::string path_;
  const bool blocking_;
  std::atomic<bool> abandoned_{false};
};

}  // namespace

base::Result<std::unique_ptr<EventFile>> OpenEventFile(const std::string& path) {
  // O_NONBLOCK: opening a FIFO for writing would otherwise wait for a reader, for
  // ever if none comes; with it the open fails at once (ENXIO).
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    if (errno == ENXIO)
      return base::Fail(base::ErrorCode::kIo,
                        "cannot write " + path + ": no process reads it");
    return std::unexpected(base::SystemError("cannot write " + path, errno));
  }
  return std::make_unique<PosixEventFile>(fd, path);
}

base::Result<std::unique_ptr<EventFile>> OpenStandardOutputEvents() {
  const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(base::SystemError("cannot write standard output", errno));
  return std::make_unique<PosixEventFile>(fd, "standard output", true);
}

}  // namespace cli
