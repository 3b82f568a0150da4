// browser/browser_page_source.h: product pages read through a real browser, for pages
// whose pictures a plain client cannot see (they reach the page through the site's own
// API, called by the page's script after load). One Chromium per run, started on the
// first read and ended with the run, headless unless asked otherwise, spoken to over
// its DevTools pipe; a few tabs at once. The browser only reads pages: the pictures and
// the description page are fetched by the ordinary client.
//
// Safety: the browser's sandbox is never switched off. Run as root, the browser runs as
// the unprivileged user "nobody" with a private profile folder that user owns (made for
// the run, removed after it, so cookies do not outlast the run there); without such a
// user it is not started at all (Windows has no such case: the browser, Edge or Chrome,
// runs as the user, in a job object that ends it with this program). Only http and https
// addresses are opened, downloads are denied, and nothing grants a page file access.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "net/loaded_cookies.h"

namespace browser {

struct BrowserOptions {
  // A program name looked up in `search_path`, or a path. On Windows a path, or else
  // (any bare name) Microsoft Edge, or Google Chrome without it.
  std::string program = "chromium";
  // Colon-separated folders; empty: the PATH environment variable.
  std::string search_path;
  // Empty: DefaultProfileFolder(). Not used when running as root (see above). A path
  // in base::SystemPath's native form.
  std::string profile_folder;
  // Pages read at once; more readers wait for a free tab.
  int tabs = 3;
  // The longest wait for one page's load and its site-API answer.
  std::chrono::milliseconds page_wait{30'000};
  // Headless only: a page that has loaded and not even asked for the site API within
  // this time is taken as it is (a robot check or a page without the API).
  std::chrono::milliseconds api_grace{10'000};
  // The longest wait for the answer to one protocol command; a browser that takes
  // longer has hung.
  std::chrono::milliseconds command_wait{20'000};
  // A window on the desktop instead of headless, so that a person can pass a robot
  // check: while the tab shows the check the read waits up to `page_wait`. Once the
  // loaded document is no longer the check (`is_robot_check` says so), `api_grace`
  // applies as headless; without `is_robot_check` it never does.
  bool visible = false;
  // Visible only: true when the document `html` (serialised, UTF-8) at `url` is the
  // marketplace's robot check, which its caller knows. Called on the reading thread,
  // several at once.
  std::function<bool(std::string_view html, std::string_view url)> is_robot_check;
  // The part of an address a response must hold to be the site API's answer (the
  // marketplace's, which its caller knows); empty: no response is.
  std::string site_api_marker;
  // Cookies loaded into the browser's profile at start, each time it starts; those with
  // a field that is not UTF-8 are left out (the browser's protocol cannot carry them).
  // Null: none.
  std::shared_ptr<const net::LoadedCookies> cookies;
  // Further command-line switches (tests map host names to 127.0.0.1 with these).
  std::vector<std::string> extra_args;
  // When set and true, reads under way and waiting for a tab end within a fifth of a
  // second, failing with "interrupted" (a run's Ctrl-C). Must outlive the source.
  const std::atomic<bool>* stop = nullptr;
};

// What the browser saw of one product page.
struct BrowserPage {
  std::string url;   // the final document's address
  int status = 0;    // its HTTP status; 0 when it gave none
  std::string html;  // the final document, serialised, UTF-8
  // The site API's answer body (JSON or JSONP text), when one came with a 2xx status:
  // the first that reports success, else the latest (the site's script retries a
  // failed call, so a failed answer is kept only when no successful one follows).
  std::optional<std::string> api_answer;
  // Why `api_answer` is missing: the page never asked for it, it failed, its status.
  std::string api_missing;
  // The address of every site API request the page sent, in order, whatever became of
  // it.
  std::vector<std::string> api_requests = {};
};

enum class Availability {
  kNotStarted,       // nothing has needed it yet
  kRunning,          // started and answering
  kNotInstalled,     // no browser program was found
  kCannotRunSafely,  // run as root and no unprivileged user to run it as
  kGivenUp,          // it failed to start, or broke again after its one restart
};

// Every member may be called from any thread.
class BrowserPageSource {
 public:
  explicit BrowserPageSource(BrowserOptions options = {});
  // Ends the browser (Shutdown).
  ~BrowserPageSource();
  BrowserPageSource(const BrowserPageSource&) = delete;
  BrowserPageSource& operator=(const BrowserPageSource&) = delete;

  // Opens `url` in a tab of its own, waits for the page's load and for the site API's
  // answer (whichever the page gives within the bounds above), takes the answer and the
  // document, and closes the tab. A page that loads without the API answer is still a
  // result: `api_missing` says why.
  //
  // Failures: kUnsupported for an address that is not http or https, and while the
  // browser is not available (availability() says why, the detail the cause);
  // kNetwork when the navigation fails or the page neither loads nor answers within
  // `page_wait`, or the tab crashes. A browser that crashes or stops answering is ended
  // and started again once in the run, and the read is tried again on it; when it
  // breaks a second time the source gives up for the run.
  base::Result<BrowserPage> ReadProductPage(const std::string& url);

  Availability availability() const;
  // Why the browser is not available, or why it was last restarted; empty otherwise.
  std::string cause() const;
  // The browser's process id while it runs, else -1 (for tests and measurements).
  int browser_pid() const;
  // The number of restarts so far (0 or 1).
  int restarts() const;

  // Ends the browser: it is asked to close (so that its profile is saved), then ended.
  // Reads that are under way fail; later reads fail with kUnsupported. For the end of
  // a run and for Ctrl-C.
  void Shutdown();

 private:
  struct Running;
  base::Result<std::shared_ptr<Running>> EnsureRunning();
  base::Result<std::shared_ptr<Running>> Launch();
  // Ends `broken` if it is still the current browser; false when the source gives up.
  bool BrowserBroke(const std::shared_ptr<Running>& broken);

  const BrowserOptions options_;
  mutable std::mutex mutex_;
  std::condition_variable tab_freed_;
  int tabs_in_use_ = 0;
  std::shared_ptr<Running> running_;
  Availability availability_ = Availability::kNotStarted;
  std::string cause_;
  int restarts_ = 0;
  bool shut_down_ = false;
};

// The path of the browser program found in PATH (on Windows: FindWindowsBrowser), or
// empty.
std::string FindBrowser();
// What --version says of it: "browser: /usr/bin/chromium", or that none was found.
std::string BrowserFoundLine();

// `<data folder>/velmar/browser-profile`: the data folder is XDG_DATA_HOME when it is
// an absolute path, else HOME/.local/share. Empty when neither gives a folder. Linux
// only.
std::string ProfileFolderFor(const char* xdg_data_home, const char* home);
// ProfileFolderFor over this process's environment; on Windows
// `%LOCALAPPDATA%\Velmar\browser-profile`.
std::string DefaultProfileFolder();

}  // namespace browser
