#include "net/page_url.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <vector>

#include "text/ascii_case.h"

namespace net {
namespace {

using base::ErrorCode;

// Every refusal of an address has the same cause: the address cannot be fetched.
std::unexpected<base::Error> Refuse(ErrorCode code, std::string detail) {
  return base::Fail(code, std::move(detail), base::Cause::kBadAddress);
}

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A scheme is a letter and then letters, digits, "+", "-" or "."; anything else before
// "://" (a slash, a "?") means the "://" belongs to a path or query.
bool IsScheme(std::string_view s) {
  if (s.empty() || !IsAlpha(s.front())) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return IsAlpha(c) || IsDigit(c) || c == '+' || c == '-' || c == '.';
  });
}

// The first byte 0x00-0x1F or 0x7F; npos when there is none. Such a byte in a request
// target would end the request line (CR, LF) or smuggle a header behind it.
std::size_t FirstControlByte(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7f) return i;
  }
  return std::string_view::npos;
}

base::Result<void> RefuseControlBytes(std::string_view what, std::string_view text) {
  const std::size_t at = FirstControlByte(text);
  if (at == std::string_view::npos) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  const auto byte = static_cast<unsigned char>(text[at]);
  return Refuse(ErrorCode::kInvalidArgument,
                std::string(what) + " holding the control byte 0x" + kHex[byte >> 4] +
                    kHex[byte & 15] + " at offset " + std::to_string(at));
}

std::string Slashed(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
}

std::string_view WithoutFragment(std::string_view text) {
  return text.substr(0, text.find('#'));
}

// The host and port of "host[:port]"; `http` says whether port 80 may be assumed.
base::Result<PageUrl> ParseAuthority(std::string_view authority, bool http) {
  PageUrl url;
  const std::size_t colon = authority.rfind(':');
  std::string_view host = authority.substr(0, colon);
  bool has_port = false;
  if (colon != std::string_view::npos && colon + 1 < authority.size()) {
    const std::string_view digits = authority.substr(colon + 1);
    int port = 0;
    const auto [end, ec] =
        std::from_chars(digits.data(), digits.data() + digits.size(), port);
    if (ec != std::errc() || end != digits.data() + digits.size() || port < 1 ||
        port > 65535 || !std::all_of(digits.begin(), digits.end(), IsDigit))
      return Refuse(ErrorCode::kInvalidArgument,
                    "bad port \"" + std::string(digits) + "\"");
    url.port = port;
    has_port = true;
  }
  if (!http && !has_port)
    return Refuse(ErrorCode::kUnsupported,
                  "a scheme other than http needs a port to be spoken as HTTP");
  // "@" would make the connection go to another host than the Host header names;
  // brackets would be IPv6, which this client does not speak.
  const bool odd = host.empty() || std::any_of(host.begin(), host.end(), [](char c) {
                     return c == '@' || c == '[' || c == ']' || c == ':' ||
                            static_cast<unsigned char>(c) <= ' ' || c == 0x7f;
                   });
  if (odd)
    return Refuse(ErrorCode::kInvalidArgument, "bad host \"" + std::string(host) + "\"");
  url.host = std::string(host);
  return url;
}

// "." and ".." segments of an absolute path resolved; ".." never climbs above "/".
std::string ResolveDots(std::string_view path) {
  std::vector<std::string_view> segments;
  std::size_t start = 1;  // past the leading "/"
  bool folder_end = false;
  // "<=" lets a path that ends in "/" yield one last empty segment, which keeps its final slash:
  // "/a/" stays "/a/".
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view segment = path.substr(start, slash - start);
    const bool last = slash == path.size();
    if (segment == ".") {
      // A final "." or ".." names a folder, so the result must end in a slash: "/a/b/.." becomes
      // "/a/".
      folder_end = last;
    } else if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
      folder_end = last;
    } else {
      segments.push_back(segment);
      folder_end = false;
    }
    start = slash + 1;
  }
  std::string out;
  for (std::string_view segment : segments) {
    out += '/';
    out += segment;
  }
  if (folder_end || out.empty()) out += '/';
  return out;
}

}  // namespace

base::Result<PageUrl> ParsePageUrl(std::string_view raw) {
  if (base::Result<void> clean = RefuseControlBytes("an address", raw); !clean)
    return std::unexpected(clean.error());
  const std::string text = Slashed(raw);
  const std::size_t mark = text.find("://");
  if (mark == std::string::npos || !IsScheme(std::string_view(text).substr(0, mark)))
    return Refuse(ErrorCode::kUnsupported, "no scheme in \"" + text + "\"");
  const std::string_view scheme = std::string_view(text).substr(0, mark);
  if (text::EqualsIgnoringAsciiCase(scheme, "https"))
    return Refuse(ErrorCode::kUnsupported, "https is not spoken: \"" + text + "\"");
  const std::string_view rest = WithoutFragment(std::string_view(text).substr(mark + 3));
  const std::size_t target_start = std::min(rest.find('/'), rest.find('?'));
  base::Result<PageUrl> url =
      ParseAuthority(rest.substr(0, target_start), text::EqualsIgnoringAsciiCase(scheme, "http"));
  if (!url) return url;
  if (target_start == std::string_view::npos)
    url->target = "/";
  else if (rest[target_start] == '?')
    url->target = "/" + std::string(rest.substr(target_start));
  else
    url->target = std::string(rest.substr(target_start));
  return url;
}

base::Result<PageUrl> ResolveLocation(const PageUrl& current, std::string_view raw) {
  // Checked here as well as in ParsePageUrl, because relative references never get there.
  if (base::Result<void> clean = RefuseControlBytes("a Location", raw); !clean)
    return std::unexpected(clean.error());
  const std::string location = Slashed(raw);
  const std::size_t mark = location.find("://");
  if (mark != std::string::npos && IsScheme(std::string_view(location).substr(0, mark)))
    return ParsePageUrl(location);
  // Must come before the test for a single leading slash, which would take "//host/x" for a path
  // on the current host.
  if (location.starts_with("//")) return ParsePageUrl("http:" + location);

  const std::string_view reference = WithoutFragment(location);
  PageUrl next = current;
  // A view into current, not next, whose target is overwritten below.
  const std::string_view current_path = TargetPath(current.target);
  // An empty Location, or a bare fragment such as "#top", asks for the current target again, query
  // included.
  if (reference.empty()) {
    next.target = current.target;
  } else if (reference.front() == '?') {
    next.target = std::string(current_path) + std::string(reference);
  } else if (reference.front() == '/') {
    next.target = std::string(reference);
  } else {
    // The query is set aside so that dots in it are not resolved: from "/a/b", "../c?d=.." gives
    // "/c?d=..".
    const std::size_t query = reference.find('?');
    const std::string_view folder = current_path.substr(0, current_path.rfind('/') + 1);
    next.target =
        ResolveDots(std::string(folder) + std::string(reference.substr(0, query)));
    if (query != std::string_view::npos) next.target += reference.substr(query);
  }
  return next;
}

std::string HostHeader(const PageUrl& url) {
  if (url.port == 80) return url.host;
  return url.host + ":" + std::to_string(url.port);
}

std::string_view TargetPath(std::string_view target) {
  return target.substr(0, target.find('?'));
}

}  // namespace net
