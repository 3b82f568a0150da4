/*
 * Compares and lowers byte strings by passing each byte through AsciiLower, so the result depends
 * on no locale.
 */
#include "text/ascii_case.h"

#include <algorithm>

namespace text {
namespace {

bool SameLetter(char a, char b) { return AsciiLower(a) == AsciiLower(b); }

}  // namespace

std::string AsciiLowered(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), AsciiLower);
  return lowered;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // Sizes are compared first because std::equal reads as many bytes from `b` as `a` holds.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), SameLetter);
}

bool ContainsIgnoringAsciiCase(std::string_view text, std::string_view word) {
  return std::search(text.begin(), text.end(), word.begin(), word.end(), SameLetter) !=
         text.end();
}

}  // namespace text
