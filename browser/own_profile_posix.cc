#include "browser/own_profile.h"

#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string_view>

#include "base/private_folder.h"

namespace browser {
namespace {

constexpr std::string_view kPrivatePrefix = "velmar-browser-";

// Chromium's lock in a profile is a symbolic link to "<host>-<pid>", removed when the
// browser ends in order (as it does when the run that started it was killed and the
// pipe closed). A folder without one is left behind unless a run is just starting in
// it: one untouched for ten minutes is.
bool LeftBehind(const std::string& folder, const struct stat& info) {
  char target[512];
  const ssize_t length =
      ::readlink((folder + "/SingletonLock").c_str(), target, sizeof target - 1);
  if (length <= 0) return errno == ENOENT && info.st_mtime + 600 < ::time(nullptr);
  const std::string_view lock(target, static_cast<std::size_t>(length));
  const std::size_t dash = lock.rfind('-');
  if (dash == std::string_view::npos) return false;
  const int pid = std::atoi(std::string(lock.substr(dash + 1)).c_str());
  return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

void RemoveLeftBehind(const Identity& owner) {
  std::error_code error;
  for (auto entry = std::filesystem::directory_iterator("/tmp", error);
       !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (!name.starts_with(kPrivatePrefix)) continue;
    struct stat info;
    if (::lstat(entry->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != owner.uid) {
      continue;
    }
    if (LeftBehind(entry->path().string(), info)) RemoveFolder(entry->path().string());
  }
}

}  // namespace

base::Result<std::string> MakeOwnProfile(const Identity& owner) {
  RemoveLeftBehind(owner);
  return base::MakePrivateFolder(kPrivatePrefix, owner);
}

}  // namespace browser
