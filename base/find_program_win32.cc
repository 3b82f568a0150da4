/*
 * Walks the ';'-separated search path from left to right and returns the first absolute folder's
 * file that matches the name, as given or with ".exe". It goes by existence and by not being a
 * folder; the content is not looked at.
 */
#include <windows.h>

#include "base/find_program.h"
#include "base/wide_path.h"

namespace base {
namespace {

bool IsFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// "C:\x", "C:/x" and "\\server\share\x"; "\x" and "C:x" depend on the current drive
// or folder and count as relative.
bool IsAbsolute(const std::string& folder) {
  if (folder.size() >= 3 && folder[1] == ':' && (folder[2] == '\\' || folder[2] == '/')) {
    return true;
  }
  return folder.starts_with("\\\\") || folder.starts_with("//");
}

}  // namespace

std::string FindProgram(const std::string& name, const std::string& search_path) {
  if (name.empty()) return "";
  auto found = [](const std::string& path) -> std::string {
    // The exact name wins: with both "tool" and "tool.exe" in a folder, "tool" gives the former.
    if (IsFile(path)) return path;
    if (IsFile(path + ".exe")) return path + ".exe";
    return "";
  };
  if (name.find_first_of("\\/") != std::string::npos) return found(name);
  std::size_t start = 0;
  while (start <= search_path.size()) {
    std::size_t end = search_path.find(';', start);
    if (end == std::string::npos) end = search_path.size();
    std::string folder = search_path.substr(start, end - start);
    if (IsAbsolute(folder)) {
      // IsAbsolute has passed only texts of two characters or more, so back() is valid; "C:\"
      // stays, "C:\bin" gains its separator.
      if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
      if (std::string path = found(folder + name); !path.empty()) return path;
    }
    start = end + 1;
  }
  return "";
}

}  // namespace base
