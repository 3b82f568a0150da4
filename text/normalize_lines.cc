/*
 * Cuts a text into views in one forward pass, then joins those views again with uniform breaks.
 */
#include "text/normalize_lines.h"

#include <cstddef>

namespace text {

std::vector<std::string_view> CutLines(std::string_view text, AtNul at_nul) {
  // Without a NUL, find gives npos and substr keeps the whole text.
  if (at_nul == AtNul::kEnd) text = text.substr(0, text.find('\0'));
  std::vector<std::string_view> lines;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find_first_of("\r\n", begin);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(begin));
      break;
    }
    lines.push_back(text.substr(begin, end - begin));
    // A CR as the last byte has no next byte to read; "a\r\nb" resumes at 3, "a\n\rb" at 2.
    const bool crlf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    begin = end + (crlf ? 2 : 1);
  }
  return lines;
}

std::string NormalizeLines(std::string_view text) {
  const std::vector<std::string_view> lines = CutLines(text);
  std::size_t size = 0;
  // The 2 is each line's CR LF, so the reserve fits exactly.
  for (std::string_view line : lines) size += line.size() + 2;
  std::string out;
  out.reserve(size);
  for (std::string_view line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

}  // namespace text
