// The Windows build reads product pages without a browser for now: starting Chromium
// there needs its own child-process seam (pipe handles for --remote-debugging-pipe),
// which this build does not have yet. Every read fails as for a browser that is not
// installed, so the harvest reads plainly and says so once.
#include "browser/browser_page_source.h"

namespace browser {
namespace {

constexpr char kCause[] =
    "reading product pages through a browser is not built for Windows yet";

}  // namespace

BrowserPageSource::BrowserPageSource(BrowserOptions options)
    : options_(std::move(options)), availability_(Availability::kNotInstalled),
      cause_(kCause) {}

BrowserPageSource::~BrowserPageSource() = default;

Availability BrowserPageSource::availability() const { return Availability::kNotInstalled; }

std::string BrowserPageSource::cause() const { return kCause; }

int BrowserPageSource::browser_pid() const { return -1; }

int BrowserPageSource::restarts() const { return 0; }

base::Result<BrowserPage> BrowserPageSource::ReadProductPage(const std::string&) {
  return base::Fail(base::ErrorCode::kUnsupported, kCause);
}

void BrowserPageSource::Shutdown() {}

std::string FindBrowser() { return ""; }

std::string BrowserFoundLine() { return "browser: none (not built for Windows yet)"; }

std::string ProfileFolderFor(const char*, const char*) { return ""; }

std::string DefaultProfileFolder() { return ""; }

}  // namespace browser
