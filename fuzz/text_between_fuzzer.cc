// TextBetween against a plain reference: find both markers by comparing byte by byte
// with A-Z folded, from the left.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/text_between.h"

namespace {

// Only A-Z moves, by 32, so 'Q' (81) becomes 'q' (113); bytes of other alphabets compare as they
// are.
char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool FoldedAt(const std::string& text, std::size_t at, const std::string& marker) {
  // Checked before the loop, which would otherwise read past the end of the text.
  if (at + marker.size() > text.size()) return false;
  for (std::size_t i = 0; i < marker.size(); ++i) {
    if (Fold(text[at + i]) != Fold(marker[i])) return false;
  }
  return true;
}

std::string Reference(const std::string& text, const std::string& start,
                      const std::string& end) {
  bool blank = true;
  // Without the cast, a byte from 0x80 up would be negative where char is signed and would pass as
  // blank.
  for (char c : text) blank = blank && static_cast<unsigned char>(c) <= 0x20;
  if (blank || start.empty() || end.empty()) return "";
  for (std::size_t s = 0; s < text.size(); ++s) {
    if (!FoldedAt(text, s, start)) continue;
    const std::size_t from = s + start.size();
    // Starts behind the start marker, so the two cannot overlap: "aba" with "ab" and "ba" gives
    // "".
    for (std::size_t e = from; e < text.size(); ++e) {
      if (FoldedAt(text, e, end)) return text.substr(from, e - from);
    }
    // An end marker behind a later start would lie behind this one too, so no further start is
    // tried.
    return "";
  }
  return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string start = input.ConsumeRandomLengthString(16);
  const std::string end = input.ConsumeRandomLengthString(16);
  const std::string text = input.ConsumeRemainingBytesAsString();
  const std::string cut = text::TextBetween(text, start, end);
  if (cut != Reference(text, start, end)) std::abort();
  if (!cut.empty() && text.find(cut) == std::string::npos) std::abort();
  return 0;
}
