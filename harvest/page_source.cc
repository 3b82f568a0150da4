/*
 * Adapts a browser::BrowserPageSource to the PageSource interface: calls are passed straight to
 * the wrapped source, and the one thing added is the site-API marker, put into the options before
 * that source is built.
 */
#include "harvest/page_source.h"

#include <utility>

#include "harvest/site_api_page_reader.h"

namespace harvest {
namespace {

class BrowserSource : public PageSource {
 public:
  explicit BrowserSource(browser::BrowserOptions options)
      : source_(WithMarker(std::move(options))) {}

  base::Result<browser::BrowserPage> ReadProductPage(const std::string& url) override {
    return source_.ReadProductPage(url);
  }
  browser::Availability availability() const override { return source_.availability(); }
  std::string cause() const override { return source_.cause(); }
  void Shutdown() override { source_.Shutdown(); }

 private:
  // Static because it runs in the initialiser of source_, before the object is complete.
  static browser::BrowserOptions WithMarker(browser::BrowserOptions options) {
    // Replaces whatever marker the caller's options held.
    options.site_api_marker = kSiteApiMarker;
    return options;
  }

  browser::BrowserPageSource source_;
};

}  // namespace

std::shared_ptr<PageSource> MakeBrowserPageSource(browser::BrowserOptions options) {
  return std::make_shared<BrowserSource>(std::move(options));
}

}  // namespace harvest
