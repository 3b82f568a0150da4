#include "net/fetch_raw.h"

#include "net/curl_transfer.h"
#include "net/retry_after.h"
#include "text/ascii_case.h"

namespace net {
namespace {

// A header block past this is left out whole, as the system client's fixed buffer does.
constexpr std::size_t kHeaderBlockLimit = 32'768;

class RawSink : public TransferSink {
 public:
  void OnHeaderLine(std::string_view line) override {
    // Each status line starts a new head, so a redirect's or a 100 Continue's lines
    // are dropped and the final response's remain. curl also hands over a chunked
    // body's trailer lines after the head; only "HTTP/" starts a status line.
    if (expect_status_) {
      if (!text::EqualsIgnoringAsciiCase(line.substr(0, 5), "http/")) return;
      headers_.clear();
      retry_after_.reset();
    }
    const auto now =
        std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    if (std::optional<std::chrono::seconds> wait = ParseRetryAfter(line, now))
      retry_after_ = wait;
    expect_status_ = line.empty();
    if (line.empty()) return;
    headers_.append(line);
    headers_.append("\r\n");
  }

  bool OnBody(long, std::string_view bytes) override {
    if (body_.size() + bytes.size() > kRawBodyLimit) {
      body_.append(bytes.substr(0, kRawBodyLimit - body_.size()));
      too_large_ = true;
      return false;
    }
    body_.append(bytes);
    return true;
  }

  std::string Text(bool with_headers) && {
    if (!with_headers || headers_.size() > kHeaderBlockLimit) return std::move(body_);
    return std::move(headers_) + body_;
  }
  bool too_large() const { return too_large_; }
  std::optional<std::chrono::seconds> retry_after() const { return retry_after_; }

 private:
  bool expect_status_ = true;
  std::string headers_;
  std::string body_;
  bool too_large_ = false;
  std::optional<std::chrono::seconds> retry_after_;
};

}  // namespace

RawFetch FetchRawText(const std::string& url, bool with_headers,
                      const TransferOptions& options) {
  RawFetch fetch;
  if (url.empty()) {
    fetch.error = base::Error{base::ErrorCode::kInvalidArgument, "empty address",
                              base::Cause::kNoAddress};
    return fetch;
  }
  RawSink sink;
  const base::Result<long> status = Transfer(
      url, TransferSpec{.user_agent = "Internet Explorer 6.0", .options = options}, sink);
  if (sink.too_large())
    fetch.error = base::Error{base::ErrorCode::kTooLarge, "a body over 64 MiB",
                              base::Cause::kTooLarge};
  else if (!status)
    fetch.error = status.error();
  if (status) fetch.status = *status;
  fetch.retry_after = sink.retry_after();
  fetch.text = std::move(sink).Text(with_headers);
  return fetch;
}

std::string FetchRaw(const std::string& url, bool with_headers) {
  try {
    return FetchRawText(url, with_headers).text;
  } catch (...) {
    return std::string();
  }
}

}  // namespace net
