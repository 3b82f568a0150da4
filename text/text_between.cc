#include "text/text_between.h"

#include <cstddef>

#include "text/ascii_case.h"

namespace text {
namespace {

bool IsBlank(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) > 0x20) return false;
  }
  return true;
}

}  // namespace

std::string TextBetween(std::string_view text, std::string_view start_marker,
                        std::string_view end_marker) {
  if (IsBlank(text) || start_marker.empty() || end_marker.empty()) return std::string();
  // Lowering copies keep every byte where it was, so positions found in the copy cut
  // the original.
  const std::string lowered = AsciiLowered(text);
  const std::size_t start = lowered.find(AsciiLowered(start_marker));
  if (start == std::string::npos) return std::string();
  const std::size_t from = start + start_marker.size();
  const std::size_t end = lowered.find(AsciiLowered(end_marker), from);
  if (end == std::string::npos || end <= from) return std::string();
  return std::string(text.substr(from, end - from));
}

}  // namespace text
