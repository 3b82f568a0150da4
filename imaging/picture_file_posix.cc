#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "imaging/picture_file.h"

namespace imaging {
namespace {

std::string Describe(const char* what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

// Closes the descriptor, and removes the temporary file unless it was renamed.
class TemporaryFile {
 public:
  TemporaryFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }
  void Keep() { path_.clear(); }

 private:
  int fd_;
  std::string path_;
};

// A name no other call uses: the process id tells processes apart, the counter
// threads and calls; O_EXCL settles what is left (a stale file of an ended process).
std::string TemporaryName(const std::string& path, unsigned attempt) {
  static std::atomic<unsigned long> counter{0};
  return path + ".stamp-" + std::to_string(::getpid()) + "-" +
         std::to_string(counter.fetch_add(1, std::memory_order_relaxed)) + "-" +
         std::to_string(attempt);
}

}  // namespace

base::Result<std::string> ReadPictureFile(const std::string& path) {
  // O_NONBLOCK: opening a named pipe for reading would otherwise wait for a writer,
  // forever; a regular file reads the same with it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return base::Fail(base::ErrorCode::kIo, Describe("cannot open", path));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    return base::Fail(base::ErrorCode::kIo, "not a regular file: " + path);
  }
  if (std::uint64_t(info.st_size) > kMaxPictureFileBytes) {
    return base::Fail(base::ErrorCode::kTooLarge, "file too large: " + path);
  }
  std::string bytes(std::size_t(info.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return base::Fail(base::ErrorCode::kIo, Describe("cannot read", path));
    if (got == 0) break;  // shrank while we read: what is there is the file
    done += std::size_t(got);
  }
  bytes.resize(done);
  return bytes;
}

base::Result<void> ReplacePictureFile(const std::string& path, std::string_view bytes) {
  if (path.empty()) return base::Fail(base::ErrorCode::kInvalidArgument, "empty path");
  struct stat existing;
  const bool exists = ::stat(path.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    return base::Fail(base::ErrorCode::kIo, "not a regular file: " + path);
  }
  // rename() would replace a read-only file too; a file we may not write keeps its
  // content.
  if (exists && ::access(path.c_str(), W_OK) != 0) {
    return base::Fail(base::ErrorCode::kIo, Describe("may not write", path));
  }
  int fd = -1;
  std::string temporary;
  for (unsigned attempt = 0; fd < 0 && attempt < 16; ++attempt) {
    temporary = TemporaryName(path, attempt);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0)
    return base::Fail(base::ErrorCode::kIo, Describe("cannot create", temporary));
  TemporaryFile file(fd, temporary);
  if (exists) ::fchmod(fd, existing.st_mode & 07777);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0)
      return base::Fail(base::ErrorCode::kIo, Describe("cannot write", temporary));
    done += std::size_t(put);
  }
  if (!file.Close()) {
    return base::Fail(base::ErrorCode::kIo, Describe("cannot write", temporary));
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    return base::Fail(base::ErrorCode::kIo, Describe("cannot replace", path));
  }
  file.Keep();
  return {};
}

}  // namespace imaging
