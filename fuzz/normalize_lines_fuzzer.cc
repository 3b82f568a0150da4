// NormalizeLines and CutLines: only CR LF breaks come out, one per line, nothing of
// the text is lost before its first NUL, and normalising twice changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "text/normalize_lines.h"

namespace {

// Leaves the text without its breaks, so that content compares equal whatever the break style:
// "a\rb\n" and "a\r\nb\r\n" both give "ab".
std::string WithoutBreaks(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != '\r' && c != '\n') out += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Without a NUL, find returns npos and substr keeps the whole text.
  const std::string_view before_nul = text.substr(0, text.find('\0'));

  const std::vector<std::string_view> lines = text::CutLines(text);
  const char* previous_end = text.data();
  for (std::string_view line : lines) {
    if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
      std::abort();
    }
    // The lines are views into the input itself, so their pointers must move forward without
    // overlap and stay before the first NUL.
    if (line.data() < previous_end || line.data() + line.size() > before_nul.end()) {
      std::abort();
    }
    previous_end = line.data() + line.size();
  }
  if (lines.empty() != before_nul.empty()) std::abort();

  const std::string normal = text::NormalizeLines(text);
  if (!normal.empty() && !normal.ends_with("\r\n")) std::abort();
  std::size_t breaks = 0;
  // Checked from both sides, CR and LF occur only as a pair, so counting LF counts breaks. "a\nb"
  // becomes "a\r\nb\r\n": two breaks for two lines.
  for (std::size_t i = 0; i < normal.size(); ++i) {
    if (normal[i] == '\0') std::abort();
    if (normal[i] == '\r' && (i + 1 == normal.size() || normal[i + 1] != '\n'))
      std::abort();
    if (normal[i] == '\n' && (i == 0 || normal[i - 1] != '\r')) std::abort();
    if (normal[i] == '\n') ++breaks;
  }
  if (breaks != lines.size()) std::abort();
  if (WithoutBreaks(normal) != WithoutBreaks(before_nul)) std::abort();
  if (text::NormalizeLines(normal) != normal) std::abort();
  return 0;
}
