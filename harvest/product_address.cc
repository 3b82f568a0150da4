#include "harvest/product_address.h"

#include "text/ascii_case.h"

namespace harvest {
namespace {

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
    if (c == '\\' || c == '?' || c == '#' || static_cast<unsigned char>(c) <= 0x20) {
      return std::nullopt;
    }
    ++at;
  }
  if (at == host_start) return std::nullopt;

  constexpr std::string_view kItem = "/item/";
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

}  // namespace harvest
