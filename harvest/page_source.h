// harvest/page_source.h: product pages read through a browser, as a harvest uses them.
// The run holds one source for all its products; tests give it a fake.
#pragma once

#include <memory>
#include <string>

#include "base/result.h"
#include "browser/browser_page_source.h"

namespace harvest {

// Every member may be called from any thread, several at once.
class PageSource {
 public:
  virtual ~PageSource() = default;
  // What the browser saw of the product page at `url`; failures as
  // browser::BrowserPageSource::ReadProductPage gives them.
  virtual base::Result<browser::BrowserPage> ReadProductPage(const std::string& url) = 0;
  virtual browser::Availability availability() const = 0;
  // Why the source is not available; empty otherwise.
  virtual std::string cause() const = 0;
  // Ends the source for the run: later reads fail.
  virtual void Shutdown() = 0;
};

// The marketplace's pages through a browser::BrowserPageSource made with `options`,
// which learns the marketplace's site-API marker here. Started on its first read.
std::shared_ptr<PageSource> MakeBrowserPageSource(browser::BrowserOptions options);

}  // namespace harvest
