#include "browser/browser_page_source.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

#include "browser/browser_start.h"
#include "browser/devtools_connection.h"
#include "browser/tab_read.h"
#include "net/loaded_cookies.h"

namespace browser {

using base::ErrorCode;
using base::Fail;
using nlohmann::json;

// One started browser. The connection goes before the process, so that the pipe is
// closed before the browser is ended.
struct BrowserPageSource::Running {
  std::unique_ptr<BrowserProcess> process;
  std::unique_ptr<DevtoolsConnection> connection;
  std::string user_agent;  // what its tabs announce

  ~Running() {
    connection.reset();
    process.reset();
  }
};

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

namespace {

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
  return running_ ? running_->process->pid() : -1;
}

int BrowserPageSource::restarts() const {
  std::lock_guard lock(mutex_);
  return restarts_;
}

base::Result<BrowserPage> BrowserPageSource::ReadProductPage(const std::string& url) {
  if (!IsWebAddress(url)) {
    return Fail(ErrorCode::kUnsupported, "only http and https pages are opened: " + url,
                base::Cause::kBadAddress);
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
    if (stopped()) return Fail(ErrorCode::kNetwork, "interrupted", base::Cause::kStopped);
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

  // In a window a person may be passing a robot check: the grace waits until the check
  // has gone, and without a way to tell the check it never starts.
  std::optional<std::chrono::milliseconds> grace;
  std::function<bool(std::string_view, std::string_view)> is_robot_check;
  if (!options_.visible) {
    grace = options_.api_grace;
  } else if (options_.is_robot_check) {
    grace = options_.api_grace;
    is_robot_check = options_.is_robot_check;
  }
  TabLimits limits{options_.page_wait, grace,          std::move(is_robot_check),
                   options_.command_wait, options_.stop, options_.site_api_marker,
                   "",                  !options_.visible};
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
  base::Result<StartedBrowser> started = StartBrowser(options_, &availability_);
  if (!started) return std::unexpected(started.error());
  const std::string& program = started->program;
  const std::string& profile = started->profile;
  auto running = std::make_shared<Running>();
  running->process = std::move(started->process);
  running->connection = std::make_unique<DevtoolsConnection>(std::move(started->pipe));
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
  if (options_.cookies) {
    json cookies = json::array();
    // A field that is not UTF-8 would make the message unwritable: such a cookie stays
    // out, and the rest go in.
    for (const net::FileCookie& cookie : options_.cookies->all())
      if (net::IsUtf8Cookie(cookie)) cookies.push_back(CookieParams(cookie));
    if (!cookies.empty()) {
      base::Result<std::string> set = connection.Call(
          "Storage.setCookies", json{{"cookies", cookies}}.dump(), "", options_.command_wait);
      if (!set) {
        return Fail(ErrorCode::kInvalidArgument,
                    "the browser refused the cookies of " + options_.cookies->source() +
                        ": " + set.error().detail);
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
  if (ended) ended->process->Terminate();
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
  ended->process->WaitForEnd(std::chrono::milliseconds(5000));
}

}  // namespace browser
