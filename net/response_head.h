// net/response_head.h: how FetchPage's client reads one response head, line by line:
// the status line, the header lines, a 100 Continue passed over, and whether the
// response is a redirect. Pure text work: curl does the framing and hands each line over.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.h"
#include "net/cookie_jar.h"
#include "net/page_url.h"

namespace net {

// The longest status or header line, its line end not counted.
inline constexpr std::size_t kHeadLineLimit = 16'384;

// The number in the second word of a status line, words parted by runs of blanks and
// tabs as curl reads them; 0 when that word is missing, holds a byte other than a digit
// or is above 99999.
int StatusCode(std::string_view status_line);

class ResponseHead {
 public:
  // The response to a request for `url`; Set-Cookie and Set-Cookie2 values go into
  // `jar`. Both must outlive the head.
  ResponseHead(const PageUrl& url, CookieJar& jar) : url_(url), jar_(jar) {}

  // One line with its LF and a CR in front of it removed. Fails with kNetwork for a
  // line over kHeadLineLimit bytes and with kHttpStatus ("status <code>: <status
  // line>") for a status of 101 to 199; the fetch ends there. The empty line behind a
  // 100 Continue's head starts a new head; once the head is done, further lines (a
  // chunked body's trailer) are ignored.
  base::Result<void> Feed(std::string_view line);

  bool done() const { return done_; }
  int status() const { return status_; }
  const std::string& status_line() const { return status_line_; }
  // The last Location value, blanks and tabs around it trimmed; empty when none came.
  const std::string& location() const { return location_; }
  // Transfer-Encoding names "chunked" (any case).
  bool chunked() const { return chunked_; }
  // Once done: a status of 300 to 399 other than 304, or a non-empty Location.
  bool redirect() const { return redirect_; }

 private:
  const PageUrl& url_;
  CookieJar& jar_;
  bool expect_status_ = true;
  bool done_ = false;
  int status_ = 0;
  std::string status_line_;
  std::string location_;
  bool chunked_ = false;
  bool redirect_ = false;
};

}  // namespace net
