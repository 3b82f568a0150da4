#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/system_error.h"
#include "imaging/picture_file.h"

namespace imaging {

base::Result<void> RewritePictureFile(const std::string& path, std::string_view bytes) {
  // No O_CREAT: the file must be there already; O_NONBLOCK keeps a named pipe from
  // waiting for a reader.
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::unexpected(base::SystemError("cannot open " + path, errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      const base::Error error = base::SystemError("cannot write " + path, put < 0 ? errno : ENOSPC);
      ::close(fd);
      return std::unexpected(error);
    }
    done += std::size_t(put);
  }
  if (::close(fd) != 0) return std::unexpected(base::SystemError("cannot write " + path, errno));
  return {};
}

}  // namespace imaging
