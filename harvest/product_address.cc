/*
 * Accepts or refuses a job-list line in one left-to-right pass, and separately cuts the host out
 * of an absolute address. ReadProductAddress moves an index over scheme, host, item path, digits
 * and suffix, and gives nullopt at the first mismatch. AddressHost takes any scheme and checks
 * nothing beyond finding the parts. Neither keeps state, and the strings they return are copies
 * that outlive the view passed in.
 */
#include "harvest/product_address.h"

#include "text/ascii_case.h"

namespace harvest {
namespace {

// Without the cast, a GBK byte such as 0xB9 would be negative where char is signed and pass for a
// blank.
bool IsBlank(char c) { return c != '\0' && static_cast<unsigned char>(c) <= 0x20; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The length of "http://" or "https://" at the start of `line`, or 0.
std::size_t SchemeLength(std::string_view line) {
  for (std::string_view scheme :
       {std::string_view("http://"), std::string_view("https://")}) {
    if (line.size() >= scheme.size() &&
        text::EqualsIgnoringAsciiCase(line.substr(0, scheme.size()), scheme)) {
      return scheme.size();
    }
  }
  return 0;
}

}  // namespace

std::optional<ProductAddress> ReadProductAddress(std::string_view line) {
  while (!line.empty() && IsBlank(line.front())) line.remove_prefix(1);
  while (!line.empty() && IsBlank(line.back())) line.remove_suffix(1);

  std::size_t at = SchemeLength(line);
  if (at == 0) return std::nullopt;
  const std::size_t host_start = at;
  while (at < line.size() && line[at] != '/') {
    const char c = line[at];
    // NUL is refused here as well, although IsBlank leaves it out and so never trims it.
    if (c == '\\' || c == '?' || c == '#' || static_cast<unsigned char>(c) <= 0x20) {
      return std::nullopt;
    }
    ++at;
  }
  if (at == host_start) return std::nullopt;

  constexpr std::string_view kItem = "/item/";
  // `at` is at most line.size() and substr clamps its length, so a line that ends early compares
  // unequal instead of throwing.
  if (line.substr(at, kItem.size()) != kItem) return std::nullopt;
  const std::size_t digits = at + kItem.size();
  std::size_t end = digits;
  while (end < line.size() && IsDigit(line[end])) ++end;
  if (end == digits) return std::nullopt;
  constexpr std::string_view kHtml = ".html";
  if (line.substr(end, kHtml.size()) != kHtml) return std::nullopt;
  const std::size_t path_end = end + kHtml.size();
  if (path_end < line.size() && line[path_end] != '?' && line[path_end] != '#') {
    return std::nullopt;
  }
  return ProductAddress{std::string(line.substr(0, path_end)),
                        std::string(line.substr(digits, end - digits))};
}

std::string AddressHost(std::string_view address) {
  const std::size_t scheme_end = address.find("://");
  if (scheme_end == std::string_view::npos) return "";
  std::string_view authority = address.substr(scheme_end + 3);
  authority = authority.substr(0, authority.find_first_of("/\\?#"));
  // The path is already cut off, so an "@" behind the host cannot match; the last one counts, as a
  // password may hold another.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  if (authority.starts_with('[')) {  // an IPv6 literal keeps its colons
    const std::size_t close = authority.find(']');
    return std::string(close == std::string_view::npos ? authority
                                                       : authority.substr(0, close + 1));
  }
  return std::string(authority.substr(0, authority.find(':')));
}

}  // namespace harvest
