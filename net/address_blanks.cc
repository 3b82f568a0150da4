/*
 * Copies the text between the first and last non-space, escaping as it goes; only ' ' counts, so
 * tabs pass through unchanged.
 */
#include "net/address_blanks.h"

namespace net {

std::string WithBlanksEncoded(std::string_view url) {
  const std::size_t first = url.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::string();
  url = url.substr(first, url.find_last_not_of(' ') - first + 1);
  std::string out;
  out.reserve(url.size());
  for (char c : url) {
    if (c == ' ')
      out += "%20";
    else
      out += c;
  }
  return out;
}

}  // namespace net
