// harvest/browser_use.h: when a product page is read through the browser as well as, or
// instead of, the plain client (velmar-harvest --browser, the window's setting).
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace harvest {

// kAuto: the browser reads a page whose plain fetch gave the client-rendered shell or a
// robot check, when a browser is installed. kNever: the plain client only. kAlways: the
// browser only, no plain fetch. kVisible: as kAuto, in a window on the desktop, so that
// the seller can pass a robot check by hand.
enum class BrowserUse { kAuto, kNever, kAlways, kVisible };

// "auto", "never", "always", "visible".
std::string_view BrowserUseName(BrowserUse use);
// The inverse of BrowserUseName (exact, lower case); none for any other text.
std::optional<BrowserUse> ParseBrowserUse(std::string_view name);

// How a product page's plain fetch ended, as far as the choice depends on it.
enum class PlainPage {
  kNotFetched,  // kAlways skips it
  kRead,        // a reader other than the shell's read it
  kShell,       // it gave the client-rendered shell
  kBlocked,     // the robot check
  kOther,       // it failed, was not found, or no reader could read it
};

// How long a visible browser waits for a page while it shows the robot check, so that a
// person can pass it; the page that follows the check is taken as a headless read's is.
inline constexpr std::chrono::milliseconds kVisiblePageWait{5 * 60 * 1000};

// Whether the plain fetch is made at all.
bool FetchPlainFirst(BrowserUse use);
// Whether the page is (then) loaded in the browser.
bool LoadInBrowser(BrowserUse use, PlainPage plain);

}  // namespace harvest
