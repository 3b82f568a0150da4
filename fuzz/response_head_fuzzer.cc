// FetchPage's reading of response heads over arbitrary lines, against a model of the
// rules: the fetch ends only at a line over 16 384 bytes or a 1xx status other than 100;
// the status is the number in the status line's second word; a 100 Continue's head is
// passed over; the redirect rule, the last Location and Transfer-Encoding hold for the
// final head; lines behind the head change nothing. What the head leads to stays clean:
// the Cookie header never holds a control byte or passes 8 KiB, and a followed Location
// gives a request target without a control byte, on the same host unless the Location
// names one of its own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "net/cookie_jar.h"
#include "net/page_url.h"
#include "net/response_head.h"
#include "text/ascii_case.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool HasControl(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
  return false;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The first word runs up to the first blank (it may be empty); the second is the run
// of non-blanks behind the blanks that follow.
int ModelStatus(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && !IsBlank(line[at])) ++at;
  while (at < line.size() && IsBlank(line[at])) ++at;
  if (at == line.size()) return 0;
  long long value = 0;
  for (; at < line.size() && !IsBlank(line[at]); ++at) {
    if (line[at] < '0' || line[at] > '9') return 0;
    value = value * 10 + (line[at] - '0');
    if (value > 99'999) return 0;
  }
  return static_cast<int>(value);
}

struct ModelHead {
  std::string status_line;
  int status = 0;
  std::string location;
  bool chunked = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < input.size();) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    std::string_view line = input.substr(start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }

  const net::PageUrl url{"shop.example", 8080, "/a/b/c.html?q=1"};
  net::CookieJar jar;
  net::ResponseHead head(url, jar);
  ModelHead model;
  bool expect_status = true;
  bool done = false;
  for (std::string_view line : lines) {
    const base::Result<void> fed = head.Feed(line);
    if (done) {
      if (!fed) std::abort();
      continue;
    }
    if (line.size() > net::kHeadLineLimit) {
      if (fed || fed.error().code != base::ErrorCode::kNetwork) std::abort();
      return 0;
    }
    if (expect_status) {
      expect_status = false;
      model = ModelHead{std::string(line), ModelStatus(line), "", false};
      if (model.status > 100 && model.status < 200) {
        if (fed || fed.error().code != base::ErrorCode::kHttpStatus ||
            fed.error().detail !=
                "status " + std::to_string(model.status) + ": " + model.status_line)
          std::abort();
        return 0;
      }
    } else if (line.empty()) {
      expect_status = true;
      done = model.status != 100;
    } else if (const std::size_t colon = line.find(':');
               colon != std::string_view::npos) {
      const std::string_view name = Trimmed(line.substr(0, colon));
      const std::string_view value = Trimmed(line.substr(colon + 1));
      if (text::EqualsIgnoringAsciiCase(name, "location")) model.location = value;
      if (text::EqualsIgnoringAsciiCase(name, "transfer-encoding"))
        model.chunked = text::ContainsIgnoringAsciiCase(value, "chunked");
    }
    if (!fed) std::abort();
    if (head.done() != done) std::abort();
  }

  const std::string cookies = jar.HeaderFor(url.host, net::TargetPath(url.target));
  if (HasControl(cookies) || cookies.size() > net::CookieJar::kMaxHeaderBytes)
    std::abort();
  if (!done) return 0;
  if (head.status() != model.status || head.status_line() != model.status_line ||
      head.location() != model.location || head.chunked() != model.chunked)
    std::abort();
  const bool redirect = (model.status >= 300 && model.status <= 399 &&
                         model.status != 304) ||
                        !model.location.empty();
  if (head.redirect() != redirect) std::abort();
  if (!redirect) return 0;

  const base::Result<net::PageUrl> next = net::ResolveLocation(url, head.location());
  if (!next) {
    if (HasControl(head.location()) && next.error().code != base::ErrorCode::kInvalidArgument)
      std::abort();
    return 0;
  }
  if (HasControl(next->target) || HasControl(next->host)) std::abort();
  std::string slashed = head.location();
  for (char& c : slashed)
    if (c == '\\') c = '/';
  if (slashed.find("://") == std::string::npos && !slashed.starts_with("//") &&
      (next->host != url.host || next->port != url.port))
    std::abort();
  return 0;
}
