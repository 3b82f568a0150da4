#include "browser/browser_page_source.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/ensure_folder.h"
#include "base/find_program.h"
#include "base/running_as_root.h"
#include "browser/child_process.h"
#include "browser/devtools_connection.h"
#include "browser/own_profile.h"
#include "browser/tab_read.h"
#include "net/cookie_file.h"

namespace browser {

using base::ErrorCode;
using base::Fail;
using nlohmann::json;

// One started browser. The connection goes before the child, so that the socket is
// closed before the process group is ended.
struct BrowserPageSource::Running {
  ChildProcess child;
  std::unique_ptr<DevtoolsConnection> connection;
  std::string own_profile;  // a folder made for this browser alone, removed with it
  std::string user_agent;   // what its tabs announce

  explicit Running(ChildProcess started) : child(std::move(started)) {}
  ~Running() {
    connection.reset();
    child.Terminate();
    if (!own_profile.empty()) RemoveFolder(own_profile);
  }
};

namespace {

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

// The browser's environment is chosen, not inherited: what it needs to run, to show a
// window and to reach the network as this program does, nothing else.
std::vector<std::string> BrowserEnvironment(const std::string& home, bool as_other_user,
                                            bool visible) {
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
    if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
  }
  return env;
}

std::vector<std::string> BrowserArguments(const BrowserOptions& options,
                                          const std::string& profile) {
  std::vector<std::string> args;
  if (!options.visible) args.push_back("--headless=new");
  // Besides the page, the browser reaches no host of its own accord: no updates, no
  // safe-browsing lists, no metrics, no sign-in, no name looked up ahead of a click.
  for (const char* arg :
       {"--remote-debugging-pipe", "--no-first-run", "--no-default-browser-check",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--disable-quic", "--disable-default-apps", "--disable-extensions",
        "--disable-crash-reporter", "--disable-breakpad", "--password-store=basic",
        "--disable-client-side-phishing-detection", "--disable-domain-reliability",
        "--safebrowsing-disable-auto-update", "--metrics-recording-only", "--no-pings",
        "--disable-field-trial-config", "--dns-prefetch-disable",
        // The component updater still asks for what it deems critical with updates off;
        // an address that is no network location leaves it nothing to reach.
        "--component-updater=url-source=data:,",
        "--disable-features=MediaRouter,DialMediaRouteProvider,OptimizationHints,"
        "OptimizationHintsFetching,OptimizationGuideModelDownloading,Translate,"
        "AutofillServerCommunication,CertificateTransparencyComponentUpdater,"
        "NetworkTimeServiceQuerying,InterestFeedContentSuggestions,SafeBrowsing,"
        "NetworkPrediction,PrivacySandboxSettings4"}) {
    args.push_back(arg);
  }
  args.push_back("--user-data-dir=" + profile);
  args.insert(args.end(), options.extra_args.begin(), options.extra_args.end());
  args.push_back("about:blank");
  return args;
}

json CookieParams(const net::FileCookie& cookie) {
  json param = {{"name", cookie.name},   {"value", cookie.value},
                {"path", cookie.path},   {"secure", cookie.secure},
                {"httpOnly", cookie.http_only}};
  if (cookie.include_subdomains) {
    param["domain"] = "." + cookie.domain;
  } else {
    // A cookie for its host alone is set through an address, not a domain.
    param["url"] = std::string(cookie.secure ? "https://" : "http://") + cookie.domain +
                   cookie.path;
  }
  if (cookie.expires > 0) param["expires"] = cookie.expires;
  return param;
}

}  // namespace

BrowserPageSource::BrowserPageSource(BrowserOptions options) : options_(std::move(options)) {}

BrowserPageSource::~BrowserPageSource() { Shutdown(); }

Availability BrowserPageSource::availability() const {
  std::lock_guard lock(mutex_);
  return availability_;
}

std::string BrowserPageSource::cause() const {
  std::lock_guard lock(mutex_);
  return cause_;
}

int BrowserPageSource::browser_pid() const {
  std::lock_guard lock(mutex_);
  return running_ ? running_->child.pid() : -1;
}

int BrowserPageSource::restarts() const {
  std::lock_guard lock(mutex_);
  return restarts_;
}

base::Result<BrowserPage> BrowserPageSource::ReadProductPage(const std::string& url) {
  if (!IsWebAddress(url)) {
    return Fail(ErrorCode::kUnsupported, "only http and https pages are opened: " + url);
  }
  {
    std::unique_lock lock(mutex_);
    const int tabs = std::max(1, options_.tabs);
    auto stopped = [&] { return options_.stop && options_.stop->load(std::memory_order_relaxed); };
    while (!tab_freed_.wait_for(lock, std::chrono::milliseconds(200), [&] {
      return tabs_in_use_ < tabs || shut_down_ || stopped();
    })) {
    }
    if (shut_down_) return Fail(ErrorCode::kUnsupported, "the browser has been ended");
    if (stopped()) return Fail(ErrorCode::kNetwork, "interrupted");
    ++tabs_in_use_;
  }
  struct Release {
    BrowserPageSource& source;
    ~Release() {
      std::lock_guard lock(source.mutex_);
      --source.tabs_in_use_;
      source.tab_freed_.notify_one();
    }
  } release{*this};

  std::optional<std::chrono::milliseconds> grace;
  if (!options_.visible) grace = options_.api_grace;
  TabLimits limits{options_.page_wait, grace, options_.command_wait, options_.stop,
                   options_.site_api_marker, "", !options_.visible};
  base::Result<BrowserPage> read = Fail(ErrorCode::kNetwork, "not read");
  for (int attempt = 0; attempt < 2; ++attempt) {
    base::Result<std::shared_ptr<Running>> browser = EnsureRunning();
    if (!browser) return std::unexpected(browser.error());
    limits.user_agent = (*browser)->user_agent;
    read = ReadInTab(*(*browser)->connection, url, limits);
    if (read || !(*browser)->connection->broken()) return read;
    if (!BrowserBroke(*browser)) break;
  }
  return read;
}

base::Result<std::shared_ptr<BrowserPageSource::Running>> BrowserPageSource::EnsureRunning() {
  // Held while a browser starts: the other readers would wait for it anyway.
  std::lock_guard lock(mutex_);
  if (running_) return running_;
  switch (availability_) {
    case Availability::kNotInstalled:
    case Availability::kCannotRunSafely:
    case Availability::kGivenUp:
      return Fail(ErrorCode::kUnsupported, cause_);
    default:
      break;
  }
  if (shut_down_) return Fail(ErrorCode::kUnsupported, "the browser has been ended");
  base::Result<std::shared_ptr<Running>> started = Launch();
  if (!started) {
    if (availability_ != Availability::kNotInstalled &&
        availability_ != Availability::kCannotRunSafely) {
      availability_ = Availability::kGivenUp;
    }
    cause_ = started.error().detail;
    return Fail(ErrorCode::kUnsupported, cause_);
  }
  running_ = *started;
  availability_ = Availability::kRunning;
  return running_;
}

base::Result<std::shared_ptr<BrowserPageSource::Running>> BrowserPageSource::Launch() {
  const std::string search_path =
      options_.search_path.empty() ? Env("PATH") : options_.search_path;
  const std::string program = base::FindProgram(options_.program, search_path);
  if (program.empty()) {
    availability_ = Availability::kNotInstalled;
    return Fail(ErrorCode::kUnsupported,
                "no browser: \"" + options_.program + "\" is not in " + search_path);
  }
  ChildLaunch launch;
  launch.program = program;
  std::string own_profile;
  std::string profile;
  if (base::RunningAsRoot()) {
    base::Result<Identity> user = UnprivilegedIdentity();
    if (!user) {
      availability_ = Availability::kCannotRunSafely;
      return Fail(ErrorCode::kUnsupported,
                  "running as root, the browser runs only as an unprivileged user, and " +
                      user.error().detail);
    }
    base::Result<std::string> folder = MakeOwnProfile(*user);
    if (!folder) {
      availability_ = Availability::kCannotRunSafely;
      return Fail(ErrorCode::kUnsupported,
                  "no profile folder for the browser's user: " + folder.error().detail);
    }
    own_profile = profile = *folder;
    launch.run_as = *user;
    launch.env = BrowserEnvironment(profile, true, options_.visible);
  } else {
    profile = options_.profile_folder.empty() ? DefaultProfileFolder() : options_.profile_folder;
    if (profile.empty()) {
      return Fail(ErrorCode::kIo, "no data folder for the browser's profile (HOME is not set)");
    }
    (void)base::EnsureFolder(profile);
    struct stat info;
    if (::stat(profile.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      return Fail(ErrorCode::kIo, "cannot make the browser's profile folder " + profile);
    }
    ::chmod(profile.c_str(), 0700);
    launch.env = BrowserEnvironment(Env("HOME").empty() ? profile : Env("HOME"), false,
                                  options_.visible);
  }
  launch.args = BrowserArguments(options_, profile);
  launch.working_folder = profile;
  base::Result<ChildProcess> child = ChildProcess::Start(launch);
  if (!child) {
    if (!own_profile.empty()) RemoveFolder(own_profile);
    return std::unexpected(child.error());
  }
  auto running = std::make_shared<Running>(std::move(*child));
  running->own_profile = own_profile;
  running->connection = std::make_unique<DevtoolsConnection>(running->child.ReleaseSocket());
  DevtoolsConnection& connection = *running->connection;
  base::Result<std::string> version =
      connection.Call("Browser.getVersion", "{}", "", options_.command_wait);
  if (!version) {
    return Fail(ErrorCode::kNetwork,
                "the browser " + program + " did not start (is its profile " + profile +
                    " in use by another run?): " + version.error().detail);
  }
  {
    const json reported = json::parse(*version, nullptr, false);
    if (reported.is_object() && reported.contains("userAgent") &&
        reported["userAgent"].is_string()) {
      running->user_agent = DesktopUserAgent(reported["userAgent"].get<std::string>());
    }
  }
  base::Result<std::string> denied = connection.Call(
      "Browser.setDownloadBehavior", R"({"behavior":"deny"})", "", options_.command_wait);
  if (!denied) {
    // A browser that would save downloads is not used at all.
    return Fail(ErrorCode::kUnsupported,
                "the browser would not deny downloads: " + denied.error().detail);
  }
  if (!options_.cookies_file.empty()) {
    base::Result<std::vector<net::FileCookie>> read =
        net::ReadCookieFile(options_.cookies_file);
    if (!read) return std::unexpected(read.error());
    json cookies = json::array();
    for (const net::FileCookie& cookie : *read) cookies.push_back(CookieParams(cookie));
    if (!cookies.empty()) {
      base::Result<std::string> set = connection.Call(
          "Storage.setCookies", json{{"cookies", cookies}}.dump(), "", options_.command_wait);
      if (!set) {
        return Fail(ErrorCode::kInvalidArgument,
                    "the browser refused the cookies of " + options_.cookies_file + ": " +
                        set.error().detail);
      }
    }
  }
  return running;
}

bool BrowserPageSource::BrowserBroke(const std::shared_ptr<Running>& broken) {
  std::shared_ptr<Running> ended;
  {
    std::lock_guard lock(mutex_);
    if (running_ == broken) {
      ended = std::move(running_);
      cause_ = broken->connection->broken_cause();
      if (++restarts_ > 1) {
        availability_ = Availability::kGivenUp;
        cause_ = "the browser broke again after its restart: " + cause_;
      }
    }
    if (availability_ == Availability::kGivenUp || shut_down_) return false;
  }
  // Ended outside the lock: other readers may start its successor meanwhile.
  if (ended) ended->child.Terminate();
  return true;
}

void BrowserPageSource::Shutdown() {
  std::shared_ptr<Running> ended;
  {
    std::lock_guard lock(mutex_);
    shut_down_ = true;
    ended = std::move(running_);
    tab_freed_.notify_all();
  }
  if (!ended) return;
  // Asked first, so that the profile (cookies, a passed check) is written out.
  if (!ended->connection->broken()) {
    (void)ended->connection->Call("Browser.close", "{}", "", std::chrono::milliseconds(5000));
  }
  ended->connection->CloseWriting();
  ended->child.WaitForEnd(std::chrono::milliseconds(5000));
}

std::string FindBrowser() { return base::FindProgram("chromium", Env("PATH")); }

std::string BrowserFoundLine() {
  const std::string found = FindBrowser();
  return found.empty() ? "browser: none found (without the chromium package, today's "
                         "product pages give their main pictures only)"
                       : "browser: " + found;
}

std::string ProfileFolderFor(const char* xdg_data_home, const char* home) {
  std::string data;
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

std::string DefaultProfileFolder() {
  return ProfileFolderFor(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
}

}  // namespace browser
