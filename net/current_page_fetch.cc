#include "net/current_page_fetch.h"

#include <string_view>

#include "net/curl_transfer.h"
#include "net/retry_after.h"
#include "text/ascii_case.h"

namespace net {
namespace {

using base::ErrorCode;

class PageSink : public TransferSink {
 public:
  // Only the final response's Retry-After counts: a status line starts a new head.
  void OnHeaderLine(std::string_view line) override {
    if (text::EqualsIgnoringAsciiCase(line.substr(0, 5), "http/"))
      page_.retry_after.reset();
    const auto now =
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    if (std::optional<std::chrono::seconds> wait = ParseRetryAfter(line, now))
      page_.retry_after = wait;
  }

  bool OnBody(long, std::string_view bytes) override {
    // Bodies are decoded before they come here, so the bound holds for what a small
    // compressed answer expands to as well.
    if (static_cast<long long>(page_.body.size() + bytes.size()) > kCurrentPageLimit) {
      too_large_ = true;
      return false;
    }
    page_.body.append(bytes);
    return true;
  }

  void OnFinalUrl(std::string_view url) override { page_.final_url = std::string(url); }

  CurrentPage& page() { return page_; }
  bool too_large() const { return too_large_; }

 private:
  CurrentPage page_;
  bool too_large_ = false;
};

}  // namespace

base::Result<CurrentPage> FetchCurrentPage(const std::string& url,
                                           const TransferOptions& options) {
  TransferSpec plan;
  plan.max_announced_size = kCurrentPageLimit;
  // 14 redirects are followed, as the legacy page client does; the 15th ends the
  // fetch, here as a failure: a page that redirects for ever has no body to read.
  plan.max_redirects = 14;
  plan.headers = {
      "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8",
      "Accept-Language: en-US,en;q=0.9",
  };
  plan.decode_content = true;
  plan.options = options;
  plan.options.browser_agent = true;

  PageSink sink;
  const base::Result<long> status = Transfer(url, plan, sink);
  if (sink.too_large())
    return base::Fail(ErrorCode::kTooLarge, "a page over 64 MiB", base::Cause::kTooLarge);
  if (!status) return std::unexpected(status.error());
  sink.page().status = *status;
  return std::move(sink.page());
}

}  // namespace net
