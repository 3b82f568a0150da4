// The DevTools pipe over the one socket ChildProcess hands the browser.
#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

#include "base/system_error.h"
#include "browser/child_process.h"
#include "browser/devtools_pipe.h"

namespace browser {
namespace {

using base::ErrorCode;
using base::Fail;

class SocketPipe final : public DevtoolsPipe {
 public:
  explicit SocketPipe(int socket) : socket_(socket) {}
  ~SocketPipe() override { ::close(socket_); }

  base::Result<void> Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      // MSG_NOSIGNAL: a browser that has died must give an error here, not SIGPIPE.
      const ssize_t n = ::send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        return Fail(ErrorCode::kNetwork,
                    base::SystemError("writing to the browser failed", errno).detail);
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }

  base::Result<std::string> ReadMessage() override {
    for (;;) {
      if (const std::size_t end = pending_.find('\0', scanned_); end != std::string::npos) {
        std::string message = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        scanned_ = 0;
        return message;
      }
      scanned_ = pending_.size();
      char buffer[65536];
      const ssize_t n = ::read(socket_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      // A socket whose other end died with data unread reports a reset, not an end.
      if (n == 0 || (n < 0 && errno == ECONNRESET)) {
        return Fail(ErrorCode::kNetwork, "the browser closed its pipe (it ended or crashed)");
      }
      if (n < 0) {
        return Fail(ErrorCode::kNetwork,
                    base::SystemError("reading from the browser failed", errno).detail);
      }
      pending_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  void CloseWriting() override { ::shutdown(socket_, SHUT_WR); }

  // shutdown wakes the reader from its read; close alone would not.
  void Interrupt() override { ::shutdown(socket_, SHUT_RDWR); }

 private:
  const int socket_;
  std::string pending_;      // read past the last message's NUL
  std::size_t scanned_ = 0;  // how much of pending_ holds no NUL
};

}  // namespace

std::unique_ptr<DevtoolsPipe> MakeSocketPipe(int socket) {
  return std::make_unique<SocketPipe>(socket);
}

}  // namespace browser
