// browser/tab_read.h: one product page read in a tab of a running browser, over its
// DevTools connection. BrowserPageSource calls it; it is its own file so that the
// protocol exchange of one page reads in one place.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"
#include "browser/browser_page_source.h"
#include "browser/devtools_connection.h"

namespace browser {

struct TabLimits {
  std::chrono::milliseconds page_wait;
  // None: wait the whole `page_wait` for the API.
  std::optional<std::chrono::milliseconds> api_grace;
  // Set: the grace runs only while the loaded document is not the robot check, which
  // this tells (see BrowserOptions::is_robot_check); the document is looked at on each
  // load of the page and every second while it is the check.
  std::function<bool(std::string_view html, std::string_view url)> is_robot_check;
  std::chrono::milliseconds command_wait;
  const std::atomic<bool>* stop = nullptr;  // see BrowserOptions::stop
  std::string site_api_marker;              // see BrowserOptions::site_api_marker
  // Set: every request of the tab carries this User-Agent instead of the browser's own.
  std::string user_agent;
  // The tab loads no pictures, media nor fonts. Off in a visible window, where the
  // seller may have to pass a robot check by hand and has to see it.
  bool text_only = true;
};

// Opens a tab, enables the page and network domains, navigates to `url`, waits as
// BrowserPageSource::ReadProductPage describes, and closes the tab whatever happened.
// With limits.text_only the tab loads no pictures, media, fonts nor favicon (by their
// kind and by their addresses' endings, both set before the first navigation): Velmar
// fetches the pictures it keeps itself, and the page's text needs none of them. `url` must be http
// or https (the caller checks). Failures as there; when the
// connection breaks, the failure is kNetwork and connection.broken() is true.
base::Result<BrowserPage> ReadInTab(DevtoolsConnection& connection, const std::string& url,
                                    const TabLimits& limits);

// True for an address whose scheme is http or https (ASCII case ignored).
bool IsWebAddress(std::string_view url);

// The User-Agent of a desktop Chrome of the same version as a headless browser that
// reports `headless_agent`: "HeadlessChrome/" becomes "Chrome/". Other text is kept.
std::string DesktopUserAgent(std::string_view headless_agent);

}  // namespace browser
