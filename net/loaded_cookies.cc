/*
 * Indexes a list of cookies by lower-case domain and picks out those a host may receive. The
 * constructor stores positions into cookies_, not copies; For collects the positions under the
 * host and its parent domains, then turns them into pointers. Those pointers lead into the
 * object's own vector, so a caller must keep the LoadedCookies alive while it uses them.
 */
#include "net/loaded_cookies.h"

#include <algorithm>
#include <utility>

#include "text/ascii_case.h"
#include "text/code_page.h"

namespace net {

LoadedCookies::LoadedCookies(std::vector<FileCookie> cookies, std::string source)
    : cookies_(std::move(cookies)), source_(std::move(source)) {
  for (std::size_t i = 0; i < cookies_.size(); ++i)
    by_domain_[text::AsciiLowered(cookies_[i].domain)].push_back(i);
}

base::Result<std::shared_ptr<const LoadedCookies>> LoadedCookies::Read(
    const std::string& path) {
  base::Result<std::vector<FileCookie>> cookies = ReadCookieFile(path);
  if (!cookies) return std::unexpected(cookies.error());
  return std::make_shared<const LoadedCookies>(std::move(*cookies), path);
}

std::vector<const FileCookie*> LoadedCookies::For(std::string_view host) const {
  const std::string lowered = text::AsciiLowered(host);
  std::vector<std::size_t> found;
  // The host itself, then each parent domain: "a.b.c" looks up "a.b.c", "b.c", "c".
  for (std::size_t start = 0; start < lowered.size();) {
    const auto domain = by_domain_.find(lowered.substr(start));
    if (domain != by_domain_.end()) {
      for (const std::size_t i : domain->second)
        if (start == 0 || cookies_[i].include_subdomains) found.push_back(i);
    }
    const std::size_t dot = lowered.find('.', start);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  // Positions were gathered domain by domain, so sorting brings back file order. It has to come
  // before the cut, which then keeps the cookies that stand earliest in the file.
  std::sort(found.begin(), found.end());
  if (found.size() > kMaxCookiesPerHost) found.resize(kMaxCookiesPerHost);
  std::vector<const FileCookie*> cookies;
  cookies.reserve(found.size());
  for (const std::size_t i : found) cookies.push_back(&cookies_[i]);
  return cookies;
}

bool IsUtf8Cookie(const FileCookie& cookie) {
  return text::IsUtf8(cookie.domain) && text::IsUtf8(cookie.path) &&
         text::IsUtf8(cookie.name) && text::IsUtf8(cookie.value);
}

}  // namespace net
