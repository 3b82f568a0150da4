#include "harvest/job_list.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/system_error.h"
#include "text/normalize_lines.h"

namespace harvest {

base::Result<UrlList> LoadJobList(const std::string& path) {
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return base::Fail(base::ErrorCode::kIo,
                      "Cannot open file \"" + path + "\". " + base::SystemErrorText(errno));
  }
  std::string bytes;
  char buffer[1 << 16];
  while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, file)) {
    bytes.append(buffer, got);
  }
  // A folder opens for reading here but cannot be read: that is a failure to open too.
  const int read_error = std::ferror(file) ? errno : 0;
  std::fclose(file);
  if (read_error != 0) {
    return base::Fail(base::ErrorCode::kIo,
                      "Cannot open file \"" + path + "\". " + base::SystemErrorText(read_error));
  }
  UrlList list;
  for (std::string_view line : text::CutLines(bytes)) list.emplace_back(line);
  return list;
}

base::Result<void> SaveTextFile(const std::string& path, std::string_view text) {
  std::string bytes;
  for (std::string_view line : text::CutLines(text)) {
    bytes.append(line);
    bytes.append("\r\n");
  }
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    return base::Fail(base::ErrorCode::kIo,
                      "Cannot create file \"" + path + "\". " + base::SystemErrorText(errno));
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const int write_error = errno;
  if (std::fclose(file) != 0 || !written) {
    return base::Fail(base::ErrorCode::kIo,
                      "Cannot create file \"" + path + "\". " +
                          base::SystemErrorText(write_error ? write_error : EIO));
  }
  return {};
}

}  // namespace harvest
