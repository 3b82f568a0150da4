// The browser on Linux: Chromium from PATH, spoken to over one socket seen as its
// descriptors 3 and 4; run as root, it runs as "nobody" with a profile of its own.
#include <sys/stat.h>

#include <cstdlib>
#include <vector>

#include "base/ensure_folder.h"
#include "base/find_program.h"
#include "base/running_as_root.h"
#include "browser/browser_start.h"
#include "browser/child_process.h"
#include "browser/own_profile.h"

namespace browser {

using base::ErrorCode;
using base::Fail;

namespace {

// An unset variable and an empty one both come back as "", so callers need only test empty().
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

// The browser's environment is chosen, not inherited: what it needs to run, to show a
// window and to reach the network as this program does, nothing else.
std::vector<std::string> BrowserEnvironment(const std::string& home, bool as_other_user,
                                            bool visible) {
  // This PATH is the child's own; the browser itself was already found through the caller's search
  // path.
  std::vector<std::string> env = {"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + home};
  std::vector<const char*> passed = {"LANG",        "LC_ALL",      "TZ",
                                     "http_proxy",  "https_proxy", "no_proxy",
                                     "HTTP_PROXY",  "HTTPS_PROXY", "NO_PROXY",
                                     "all_proxy",   "ALL_PROXY"};
  if (visible) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY"}) passed.push_back(name);
    // The user's runtime folder belongs to the user; another user cannot use it.
    if (!as_other_user) passed.push_back("XDG_RUNTIME_DIR");
  }
  for (const char* name : passed) {
    // An unset variable stays unset in the child, while one set to nothing is passed on as
    // "NAME=".
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  return env;
}

// Joins the child with the folder made for it, so that both end together. An empty own_profile_
// means the profile is the user's and is left in place.
class PosixBrowser final : public BrowserProcess {
 public:
  PosixBrowser(ChildProcess child, std::string own_profile)
      : child_(std::move(child)), own_profile_(std::move(own_profile)) {}
  // The group is ended first, so that the browser is not still writing into the folder while it is
  // removed.
  ~PosixBrowser() override {
    child_.Terminate();
    if (!own_profile_.empty()) RemoveFolder(own_profile_);
  }
  int pid() const override { return child_.pid(); }
  bool WaitForEnd(std::chrono::milliseconds wait) override { return child_.WaitForEnd(wait); }
  void Terminate() override { child_.Terminate(); }

 private:
  ChildProcess child_;
  std::string own_profile_;  // a folder made for this browser alone, removed with it
};

}  // namespace

// Settles the program, then the user and profile, then starts the child, and only then hands out
// its pipe and process. Each step returns its own failure, and *availability is set only where no
// program is found or root cannot step down.
base::Result<StartedBrowser> StartBrowser(const BrowserOptions& options,
                                          Availability* availability) {
  const std::string search_path = options.search_path.empty() ? Env("PATH") : options.search_path;
  const std::string program = base::FindProgram(options.program, search_path);
  if (program.empty()) {
    *availability = Availability::kNotInstalled;
    return Fail(ErrorCode::kUnsupported,
                "no browser: \"" + options.program + "\" is not in " + search_path);
  }
  ChildLaunch launch;
  launch.program = program;
  std::string own_profile;
  std::string profile;
  // For root, options.profile_folder is not used: the browser gets a new folder as the
  // unprivileged user. If either the user or the folder cannot be had, the start fails rather than
  // going on as root.
  if (base::RunningAsRoot()) {
    base::Result<Identity> user = UnprivilegedIdentity();
    if (!user) {
      *availability = Availability::kCannotRunSafely;
      return Fail(ErrorCode::kUnsupported,
                  "running as root, the browser runs only as an unprivileged user, and " +
                      user.error().detail);
    }
    base::Result<std::string> folder = MakeOwnProfile(*user);
    if (!folder) {
      *availability = Availability::kCannotRunSafely;
      return Fail(ErrorCode::kUnsupported,
                  "no profile folder for the browser's user: " + folder.error().detail);
    }
    // own_profile is filled only here, and a filled one is what marks the folder for removal
    // later.
    own_profile = profile = *folder;
    launch.run_as = *user;
    launch.env = BrowserEnvironment(profile, true, options.visible);
  } else {
    profile = options.profile_folder.empty() ? DefaultProfileFolder() : options.profile_folder;
    if (profile.empty()) {
      return Fail(ErrorCode::kIo, "no data folder for the browser's profile (HOME is not set)");
    }
    (void)base::EnsureFolder(profile);
    // The result of EnsureFolder is dropped because this check decides: whatever happened there, a
    // folder must now exist at the path.
    struct stat info;
    if (::stat(profile.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      return Fail(ErrorCode::kIo, "cannot make the browser's profile folder " + profile);
    }
    ::chmod(profile.c_str(), 0700);
    // HOME can be empty here when the profile came from the options or XDG_DATA_HOME; the browser
    // then gets the profile folder as its home.
    launch.env = BrowserEnvironment(Env("HOME").empty() ? profile : Env("HOME"), false,
                                    options.visible);
  }
  launch.args = BrowserArguments(options, profile);
  // The child enters this folder after it has taken the other user's ids, so that user must be
  // able to enter it.
  launch.working_folder = profile;
  base::Result<ChildProcess> child = ChildProcess::Start(launch);
  if (!child) {
    // No PosixBrowser exists yet to remove the folder, so a failed start has to do it here.
    if (!own_profile.empty()) RemoveFolder(own_profile);
    return std::unexpected(child.error());
  }
  StartedBrowser started;
  // The socket must be released before the child is moved from in the next step. From here the
  // pipe alone owns it, and the child no longer closes it.
  started.pipe = MakeSocketPipe(child->ReleaseSocket());
  started.process = std::make_unique<PosixBrowser>(std::move(*child), own_profile);
  started.program = program;
  started.profile = profile;
  return started;
}

// Looks for "chromium" on this process's PATH only, so a program or search_path set in
// BrowserOptions does not show in the answer.
std::string FindBrowser() { return base::FindProgram("chromium", Env("PATH")); }

std::string BrowserFoundLine() {
  const std::string found = FindBrowser();
  return found.empty() ? "browser: none found (without the chromium package, today's "
                         "product pages give their main pictures only)"
                       : "browser: " + found;
}

// Takes the first absolute path of the two and drops trailing slashes: "/data/x//" gives
// "/data/x/velmar/browser-profile". The size test keeps a lone "/" from being emptied.
std::string ProfileFolderFor(const char* xdg_data_home, const char* home) {
  std::string data;
  // The null test must come first. An empty string fails the '/' test and so falls through to HOME
  // like a relative path.
  if (xdg_data_home != nullptr && xdg_data_home[0] == '/') {
    data = xdg_data_home;
  } else if (home != nullptr && home[0] == '/') {
    data = std::string(home) + "/.local/share";
  } else {
    return "";
  }
  while (data.size() > 1 && data.back() == '/') data.pop_back();
  return data + "/velmar/browser-profile";
}

// getenv's null for an unset variable is passed straight on. An empty result makes StartBrowser
// fail with kIo unless the options name a folder.
std::string DefaultProfileFolder() {
  return ProfileFolderFor(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

}  // namespace browser
