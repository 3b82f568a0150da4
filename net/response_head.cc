/*
 * Reads a response head as a small state machine: the first line is taken as the status line,
 * later ones as headers, and an empty line closes the head. Cookies go to the jar as their lines
 * come, while the redirect decision waits for the empty line, when status and Location are both
 * settled. After a 100 the next line is taken as a status line again.
 */
#include "net/response_head.h"

#include <algorithm>

#include "text/ascii_case.h"

namespace net {
namespace {

using base::ErrorCode;

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  // Text of blanks alone must stop here, since substr throws when its start is npos.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

int StatusCode(std::string_view status_line) {
  const std::size_t blank = status_line.find_first_of(" \t");
  if (blank == std::string_view::npos) return 0;
  const std::size_t start = status_line.find_first_not_of(" \t", blank);
  if (start == std::string_view::npos) return 0;
  int code = 0;
  const std::size_t end =
      std::min(status_line.find_first_of(" \t", start), status_line.size());
  for (std::size_t i = start; i < end; ++i) {
    // The bound is checked before the next digit is added, so code stays within five digits and
    // cannot overflow: 9999 may still grow to 99999, but a digit after 10000 gives 0.
    if (status_line[i] < '0' || status_line[i] > '9' || code > 9999) return 0;
    code = code * 10 + (status_line[i] - '0');
  }
  return code;
}

base::Result<void> ResponseHead::Feed(std::string_view line) {
  if (done_) return {};
  if (line.size() > kHeadLineLimit)
    return base::Fail(ErrorCode::kNetwork, "a status or header line over 16384 bytes",
                      base::Cause::kTooLarge);
  if (expect_status_) {
    expect_status_ = false;
    status_line_ = std::string(line);
    status_ = StatusCode(line);
    // Drops what a 100 Continue's head set, so that its Location cannot make the real response a
    // redirect.
    location_.clear();
    chunked_ = false;
    if (status_ > 100 && status_ < 200)
      return base::Fail(ErrorCode::kHttpStatus,
                        "status " + std::to_string(status_) + ": " + status_line_,
                        {base::Cause::kHttpStatus, status_});
    return {};
  }
  if (line.empty()) {
    expect_status_ = true;
    if (status_ == 100) return {};  // the real response follows
    done_ = true;
    // A non-empty Location counts under any status, so a 201 or even a 304 that carries one is a
    // redirect.
    redirect_ =
        (status_ >= 300 && status_ <= 399 && status_ != 304) || !location_.empty();
    return {};
  }
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return {};
  const std::string_view name = Trimmed(line.substr(0, colon));
  const std::string_view value = Trimmed(line.substr(colon + 1));
  if (text::EqualsIgnoringAsciiCase(name, "set-cookie") ||
      text::EqualsIgnoringAsciiCase(name, "set-cookie2")) {
    jar_.Store(value, url_.host, TargetPath(url_.target));
  } else if (text::EqualsIgnoringAsciiCase(name, "location")) {
    location_ = std::string(value);
  } else if (text::EqualsIgnoringAsciiCase(name, "transfer-encoding")) {
    chunked_ = text::ContainsIgnoringAsciiCase(value, "chunked");
  }
  return {};
}

}  // namespace net
