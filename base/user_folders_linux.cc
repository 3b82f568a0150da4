#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/user_folders.h"

namespace base {
namespace {

// An absolute path from the environment variable `name`, without trailing slashes
// ("/" stays); empty when unset, empty or relative, which the conventions say to
// ignore.
std::string AbsoluteVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return "";
  std::string path = value;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string WithSlash(std::string path) {
  if (!path.ends_with('/')) path += '/';
  return path;
}

// The first line that `xdg-user-dir PICTURES` prints, or empty.
std::string AskXdgUserDir() {
  // A fixed command line; stderr is dropped so that a missing tool says nothing.
  FILE* pipe = popen("xdg-user-dir PICTURES 2>/dev/null", "r");
  if (pipe == nullptr) return "";
  std::string answer;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) answer += buffer;
  const int status = pclose(pipe);
  if (status != 0) return "";
  if (const std::size_t end = answer.find('\n'); end != std::string::npos) {
    answer.resize(end);
  }
  return answer;
}

}  // namespace

std::string UserDataFolder() {
  if (std::string data_home = AbsoluteVariable("XDG_DATA_HOME"); !data_home.empty()) {
    return WithSlash(data_home);
  }
  const std::string home = AbsoluteVariable("HOME");
  return home.empty() ? "" : WithSlash(home) + ".local/share/";
}

std::string UserConfigFolder() {
  if (std::string config_home = AbsoluteVariable("XDG_CONFIG_HOME");
      !config_home.empty()) {
    return WithSlash(config_home);
  }
  const std::string home = AbsoluteVariable("HOME");
  return home.empty() ? "" : WithSlash(home) + ".config/";
}

std::string UserPicturesFolder() {
  const std::string home = AbsoluteVariable("HOME");
  if (home.empty()) return "";
  std::string pictures = AskXdgUserDir();
  while (pictures.size() > 1 && pictures.back() == '/') pictures.pop_back();
  if (pictures.empty() || pictures[0] != '/' || pictures == home) {
    return WithSlash(home) + "Pictures/";
  }
  return WithSlash(pictures);
}

bool IsWritableFolder(const std::string& path) { return access(path.c_str(), W_OK) == 0; }

}  // namespace base
