#include "net/download_to_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "net/curl_transfer.h"

namespace net {
namespace {

using base::ErrorCode;

constexpr long long kFileLimit = 256LL << 20;

std::string ErrnoText(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// A temporary file beside the target, so the final rename stays within one file
// system and is atomic. Its name is unique within the process and O_EXCL guards against
// other processes; mode 0666 leaves the permissions to the umask, as for any new file.
base::Result<std::pair<int, std::string>> CreateTemporary(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = path + ".part-" + std::to_string(::getpid()) + "-" +
                             std::to_string(counter.fetch_add(1));
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return std::pair{fd, name};
    if (errno != EEXIST)
      return base::Fail(ErrorCode::kIo, ErrnoText("cannot create", name));
  }
  return base::Fail(ErrorCode::kIo, "no free temporary name beside " + path);
}

class FileSink : public TransferSink {
 public:
  explicit FileSink(int fd) : fd_(fd) {}

  void OnHeaderLine(std::string_view) override {}

  bool OnBody(long status, std::string_view bytes) override {
    // An error page is no picture: stop at its first byte.
    if (status < 200 || status > 299) {
      stop_ = base::Error{ErrorCode::kHttpStatus, "status " + std::to_string(status)};
      return false;
    }
    written_ += static_cast<long long>(bytes.size());
    if (written_ > kFileLimit) {
      stop_ = base::Error{ErrorCode::kTooLarge, "a download over 256 MiB"};
      return false;
    }
    while (!bytes.empty()) {
      const ssize_t done = ::write(fd_, bytes.data(), bytes.size());
      if (done < 0 && errno == EINTR) continue;
      if (done <= 0) {
        stop_ =
            base::Error{ErrorCode::kIo, std::string("write: ") + std::strerror(errno)};
        return false;
      }
      bytes.remove_prefix(static_cast<std::size_t>(done));
    }
    return true;
  }

  const std::optional<base::Error>& stop() const { return stop_; }

 private:
  int fd_;
  long long written_ = 0;
  std::optional<base::Error> stop_;
};

// Closes the temporary file and removes it unless it was renamed over the target, also
// when an exception (a failed allocation) leaves DownloadFile early.
class TemporaryGuard {
 public:
  TemporaryGuard(int fd, const std::string& path) : fd_(fd), path_(path) {}
  ~TemporaryGuard() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_) ::unlink(path_.c_str());
  }
  TemporaryGuard(const TemporaryGuard&) = delete;
  TemporaryGuard& operator=(const TemporaryGuard&) = delete;

  // close(2)'s result; the descriptor is gone either way.
  bool Close() {
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    return closed;
  }
  void Keep() { kept_ = true; }

 private:
  int fd_;
  const std::string& path_;
  bool kept_ = false;
};

}  // namespace

base::Result<void> DownloadFile(const std::string& url, const std::string& path,
                                const TransferOptions& options) {
  if (url.empty() || path.empty())
    return base::Fail(ErrorCode::kInvalidArgument, "empty address or path");
  base::Result<std::pair<int, std::string>> temporary = CreateTemporary(path);
  if (!temporary) return std::unexpected(temporary.error());
  const auto& [fd, temporary_path] = *temporary;
  TemporaryGuard guard(fd, temporary_path);

  FileSink sink(fd);
  const base::Result<long> status =
      Transfer(url,
               TransferSpec{.user_agent = "Mozilla/5.0",
                            .max_announced_size = kFileLimit,
                            .options = options},
               sink);
  base::Result<void> outcome;
  if (sink.stop())
    outcome = std::unexpected(*sink.stop());
  else if (!status)
    outcome = std::unexpected(status.error());
  else if (*status < 200 || *status > 299)
    outcome = base::Fail(ErrorCode::kHttpStatus, "status " + std::to_string(*status));

  if (!guard.Close() && outcome)
    outcome = base::Fail(ErrorCode::kIo, ErrnoText("cannot close", temporary_path));
  if (outcome && std::rename(temporary_path.c_str(), path.c_str()) != 0)
    outcome = base::Fail(ErrorCode::kIo, ErrnoText("cannot rename over", path));
  if (outcome) guard.Keep();
  return outcome;
}

bool DownloadToFile(const std::string& url, const std::string& path) {
  try {
    return DownloadFile(url, path).has_value();
  } catch (...) {
    return false;
  }
}

}  // namespace net
