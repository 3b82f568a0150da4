/*
 * Narrows a view from both ends without copying, so the result lives only as long as the caller's
 * bytes.
 */
#include "text/trim_blanks.h"

namespace text {

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

}  // namespace text
