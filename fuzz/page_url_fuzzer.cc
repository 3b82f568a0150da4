// ParsePageUrl and ResolveLocation over arbitrary addresses and Locations: a produced
// URL never holds a control byte or a fragment in its request target and never
// an odd host; only a Location with its own scheme or "//" changes the host or port; a
// relative Location leaves no dot segment in the path; and a parsed URL written out
// again parses to itself.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/page_url.h"
#include "text/ascii_case.h"

namespace {

bool IsControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

bool HasControl(std::string_view text) {
  for (char c : text)
    if (IsControl(c)) return true;
  return false;
}

void CheckUrl(const net::PageUrl& url) {
  if (url.host.empty() || url.port < 1 || url.port > 65535) std::abort();
  for (char c : url.host)
    if (IsControl(c) || c == ' ' || c == '@' || c == ':' || c == '[' || c == ']' ||
        c == '/' || c == '?' || c == '#' || c == '\\')
      std::abort();
  if (url.target.empty() || url.target.front() != '/') std::abort();
  if (HasControl(url.target) || url.target.find('#') != std::string::npos ||
      url.target.find('\\') != std::string::npos)
    std::abort();
  // Written out and read again, the URL is the same.
  const base::Result<net::PageUrl> again =
      net::ParsePageUrl("http://" + url.host + ":" + std::to_string(url.port) + url.target);
  if (!again || again->host != url.host || again->port != url.port ||
      again->target != url.target)
    std::abort();
}

// "scheme://" in front, read as ResolveLocation reads it, or "//".
bool NamesItsOwnHost(std::string location) {
  for (char& c : location)
    if (c == '\\') c = '/';
  if (location.starts_with("//")) return true;
  const std::size_t mark = location.find("://");
  if (mark == std::string::npos || mark == 0) return false;
  const auto ok = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '+' || c == '-' || c == '.';
  };
  const char first = location.front();
  if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z'))) return false;
  for (std::size_t i = 0; i < mark; ++i)
    if (!ok(location[i])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string address = input.ConsumeRandomLengthString(256);
  const std::string location = input.ConsumeRemainingBytesAsString();

  const base::Result<net::PageUrl> parsed = net::ParsePageUrl(address);
  if (parsed) {
    CheckUrl(*parsed);
    if (HasControl(address)) std::abort();
  }
  const net::PageUrl current =
      parsed ? *parsed : net::PageUrl{"shop.example", 8080, "/a/b/c.html?q=1"};
  const base::Result<net::PageUrl> next = net::ResolveLocation(current, location);
  if (HasControl(location)) {
    if (next || next.error().code != base::ErrorCode::kInvalidArgument) std::abort();
    return 0;
  }
  if (!next) {
    // Only an address of its own can fail; a path or query always resolves.
    if (!NamesItsOwnHost(location)) std::abort();
    return 0;
  }
  CheckUrl(*next);
  if (!NamesItsOwnHost(location)) {
    if (next->host != current.host || next->port != current.port) std::abort();
    std::string reference = location.substr(0, location.find('#'));
    for (char& c : reference)
      if (c == '\\') c = '/';
    // A relative path is resolved: no "." or ".." segment remains in it.
    if (!reference.empty() && reference.front() != '/' && reference.front() != '?') {
      const std::string_view path = net::TargetPath(next->target);
      const std::string padded = std::string(path) + "/";
      if (padded.find("/./") != std::string::npos ||
          padded.find("/../") != std::string::npos)
        std::abort();
    }
  }
  return 0;
}
