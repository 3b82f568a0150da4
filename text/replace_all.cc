#include "text/replace_all.h"

#include <cstddef>

#include "text/code_page.h"

namespace text {

std::string ReplaceAll(std::string_view text, std::string_view old_text,
                       std::string_view new_text) {
  if (old_text.empty()) return std::string(text);
  const std::size_t nul = text.find('\0');
  const std::string_view searched = text.substr(0, nul);
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < searched.size()) {
    if (searched.substr(i).starts_with(old_text)) {
      out += new_text;
      i += old_text.size();
      continue;
    }
    // A lead byte takes its trail byte along, so no occurrence is tried on the trail.
    // The NUL that ends the search is never taken as a trail byte.
    const std::size_t step =
        IsGbkLeadByte(static_cast<unsigned char>(searched[i])) && i + 1 < searched.size()
            ? 2
            : 1;
    out += searched.substr(i, step);
    i += step;
  }
  out += text.substr(searched.size());
  return out;
}

}  // namespace text
