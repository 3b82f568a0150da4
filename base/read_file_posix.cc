#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/read_file.h"
#include "base/system_error.h"

namespace base {

Result<std::string> ReadFile(const std::string& path, std::uint64_t max_bytes,
                             FinalLink link) {
  // O_NONBLOCK: opening a named pipe for reading would otherwise wait for a writer,
  // forever; a regular file reads the same with it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY |
                                          (link == FinalLink::kRefuse ? O_NOFOLLOW : 0));
  if (fd < 0 && errno == ELOOP && link == FinalLink::kRefuse)
    return Fail(ErrorCode::kIo, "cannot open " + path + ": a symbolic link");
  if (fd < 0) return std::unexpected(SystemError("cannot open " + path, errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info;
  if (::fstat(fd, &info) != 0) return std::unexpected(SystemError("cannot read " + path, errno));
  if (S_ISDIR(info.st_mode)) return std::unexpected(SystemError("cannot read " + path, EISDIR));
  if (!S_ISREG(info.st_mode)) {
    return Fail(ErrorCode::kIo, "cannot read " + path + ": not a regular file");
  }
  if (std::uint64_t(info.st_size) > max_bytes) {
    return Fail(
        ErrorCode::kTooLarge,
        "cannot read " + path + ": larger than " + std::to_string(max_bytes) + " bytes",
        Cause::kTooLarge);
  }
  std::string bytes(std::size_t(info.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(SystemError("cannot read " + path, errno));
    if (got == 0) break;  // shrank while we read: what is there is the file
    done += std::size_t(got);
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace base
