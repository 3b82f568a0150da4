/*
 * Walks the text one UTF-8 character at a time, copying what a file name may hold and writing "_"
 * for the rest, then mends the name as a whole. The end is trimmed before the device check because
 * "CON " matches a device only once its blank is gone. A cut makes a new end, so both steps are
 * run again after it.
 */
#include "harvest/safe_file_name.h"

#include <array>

#include "text/ascii_case.h"
#include "text/code_page.h"

namespace harvest {
namespace {

// The length of the UTF-8 character at text[at], 0 when none starts there (a stray
// continuation byte, a cut or overlong sequence, a surrogate, past U+10FFFF).
std::size_t CharacterLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  // Two-byte leads start at 0xC2, since 0xC0 and 0xC1 could only open overlong forms; continuation
  // bytes get 0 here too.
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  // The second byte settles the ranges still open: ED A0 80 would be the surrogate U+D800, and F4
  // 90 80 80 would be U+110000.
  const unsigned char second = byte(at + 1);
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second >= 0x90))
    return 0;
  return length;
}

bool IsReserved(char c) {
  return static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '<' || c == '>' ||
         c == ':' || c == '"' || c == '/' || c == '\\' || c == '|' || c == '?' ||
         c == '*';
}

void TrimEnd(std::string& name) {
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
}

// Windows opens a device for these names, with any extension behind them.
bool IsDeviceName(std::string_view name) {
  // Cut at the first dot, so "LPT1.tar.gz" gives "lpt1"; without a dot the whole name is the stem.
  const std::string stem = text::AsciiLowered(name.substr(0, name.find('.')));
  static constexpr std::array<std::string_view, 4> kPlain = {"con", "prn", "aux", "nul"};
  for (std::string_view device : kPlain)
    if (stem == device) return true;
  return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) &&
         stem[3] >= '0' && stem[3] <= '9';
}

}  // namespace

std::string SafeFileName(std::string_view utf8, std::size_t max_bytes) {
  std::string name;
  for (std::size_t at = 0; at < utf8.size();) {
    const std::size_t length = CharacterLength(utf8, at);
    if (length == 0) {
      name += '_';
      // One byte only, so that reading starts afresh right behind it: the two bytes of a cut
      // character give "__".
      ++at;
      continue;
    }
    if (length == 1 && IsReserved(utf8[at])) {
      name += '_';
    } else if (!(name.empty() && utf8[at] == ' ')) {
      name.append(utf8.substr(at, length));
    }
    at += length;
  }
  TrimEnd(name);
  if (IsDeviceName(name)) name += '_';
  if (name.size() > max_bytes) {
    // With a limit of 60, 58 letters and a four-byte emoji (62 bytes) come down to the 58 letters.
    name.resize(text::Utf8Prefix(name, max_bytes).size());
    TrimEnd(name);
    if (IsDeviceName(name)) name += '_';
  }
  return name;
}

}  // namespace harvest
