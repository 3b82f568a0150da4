#include "base/system_path.h"

#include <utility>

namespace base {

// Both systems keep a path in UTF-8 bytes here, so the two forms are one today; the
// functions still say which one a caller holds.
SystemPath SystemPath::FromUtf8(std::string_view utf8) {
  return SystemPath(std::string(utf8));
}

SystemPath SystemPath::FromNative(std::string native) {
  return SystemPath(std::move(native));
}

SystemPath SystemPath::FromFs(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return SystemPath(std::string(utf8.begin(), utf8.end()));
}

std::filesystem::path SystemPath::fs() const { return FsPath(native_); }

SystemPath SystemPath::operator+(std::string_view utf8) const {
  return SystemPath(native_ + std::string(utf8));
}

// A char8_t string is UTF-8 to std::filesystem on every system: Linux takes its bytes
// as they are, Windows turns them into UTF-16.
std::filesystem::path FsPath(std::string_view native) {
  return std::filesystem::path(std::u8string(native.begin(), native.end()));
}

}  // namespace base
