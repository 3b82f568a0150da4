// text/ascii_case.h: case folding of the 26 ASCII letters only, byte by byte. Lengths
// and positions stay as they were and no other byte changes (no locale, and never the
// second byte of a GBK character other than A-Z), so markers, header names and schemes
// compare as the protocols and pages mean them.
#pragma once

#include <string>
#include <string_view>

namespace text {

constexpr char AsciiLower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string AsciiLowered(std::string_view text);
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
bool ContainsIgnoringAsciiCase(std::string_view text, std::string_view word);

}  // namespace text
