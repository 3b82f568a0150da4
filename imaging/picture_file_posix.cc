#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/replace_file.h"
#include "imaging/picture_file.h"

namespace imaging {
namespace {

std::string Describe(const char* what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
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
  return base::ReplaceFile(path, bytes);
}

base::Result<void> RewritePictureFile(const std::string& path, std::string_view bytes) {
  // No O_CREAT: the file must be there already; O_NONBLOCK keeps a named pipe from
  // waiting for a reader.
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return base::Fail(base::ErrorCode::kIo, Describe("cannot open", path));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      const base::Error error{base::ErrorCode::kIo, Describe("cannot write", path)};
      ::close(fd);
      return std::unexpected(error);
    }
    done += std::size_t(put);
  }
  if (::close(fd) != 0)
    return base::Fail(base::ErrorCode::kIo, Describe("cannot write", path));
  return {};
}

}  // namespace imaging
