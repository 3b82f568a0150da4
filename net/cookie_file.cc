#include "net/cookie_file.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string_view>

#include "base/system_error.h"

namespace net {

base::Result<std::size_t> CountCookieFileEntries(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::unexpected(base::SystemError("cannot open " + path, errno));
  std::size_t entries = 0;
  std::string line;
  while (std::getline(in, line)) {
    std::string_view text = line;
    if (text.ends_with('\r')) text.remove_suffix(1);
    // Browsers' exports mark HttpOnly cookies with this prefix, which makes the line
    // look like a comment; curl reads it as a cookie.
    if (text.starts_with("#HttpOnly_")) text.remove_prefix(10);
    if (text.empty() || text.front() == '#') continue;
    if (std::count(text.begin(), text.end(), '\t') == 6) ++entries;
  }
  if (in.bad())
    return std::unexpected(base::SystemError("cannot read " + path, errno));
  return entries;
}

}  // namespace net
