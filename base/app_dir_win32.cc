#include <windows.h>

#include <string>

#include "base/app_dir.h"
#include "base/wide_path.h"

namespace base {
namespace {

std::wstring ModulePath() {
  // Paths may pass MAX_PATH; the call cuts the name off to fit and says so only by
  // filling the whole buffer.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::wstring();
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    if (path.size() >= 32768) return std::wstring();
    path.resize(path.size() * 2);
  }
}

}  // namespace

std::string AppDir() {
  std::wstring path = ModulePath();
  const std::size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return ".\\";
  path.resize(slash + 1);
  bool lossy = false;
  std::string folder = NarrowPath(path, &lossy);
  if (!lossy) return folder;
  // A folder whose name UTF-8 cannot spell (a lone surrogate) is still reachable by
  // its short (8.3) name, which is ASCII, where the volume keeps short names.
  std::wstring short_path(path.size() + 1, L'\0');
  const DWORD length = GetShortPathNameW(path.c_str(), short_path.data(),
                                         static_cast<DWORD>(short_path.size()));
  if (length == 0 || length >= short_path.size()) return folder;
  short_path.resize(length);
  std::string short_folder = NarrowPath(short_path, &lossy);
  return lossy ? folder : short_folder;
}

}  // namespace base
