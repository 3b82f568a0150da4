#include <sys/stat.h>
#include <unistd.h>

#include "base/find_program.h"

namespace base {

std::string FindProgram(const std::string& name, const std::string& search_path) {
  auto executable = [](const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
  };
  if (name.empty()) return "";
  if (name.find('/') != std::string::npos) return executable(name) ? name : "";
  std::size_t start = 0;
  while (start <= search_path.size()) {
    std::size_t end = search_path.find(':', start);
    if (end == std::string::npos) end = search_path.size();
    const std::string folder = search_path.substr(start, end - start);
    // An empty entry means the current folder: never searched, a program found there
    // would be whatever the folder holds.
    if (!folder.empty() && folder.front() == '/') {
      const std::string path = folder + "/" + name;
      if (executable(path)) return path;
    }
    start = end + 1;
  }
  return "";
}

}  // namespace base
