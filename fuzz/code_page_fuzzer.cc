// Utf8ToAnsi and AnsiToUtf8 over arbitrary bytes. The input is checked for
// well-formed UTF-8 here by decoding code point values (a different route from the
// byte ranges the converter uses), and a text converts exactly as its characters do
// one by one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "text/code_page.h"

namespace {

// The characters of `text` as UTF-8 slices, or nothing when it is ill-formed.
bool SplitUtf8(std::string_view text, std::vector<std::string_view>* characters) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t code_point = 0;
    if (lead < 0x80) {
      length = 1;
      code_point = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code_point = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code_point = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code_point = lead & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code_point = code_point << 6 | (next & 0x3F);
    }
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code_point < kSmallest[length] || code_point > 0x10FFFF ||
        (code_point >= 0xD800 && code_point <= 0xDFFF)) {
      return false;
    }
    characters->push_back(text.substr(i, length));
    i += length;
  }
  return true;
}

void CheckUtf8ToAnsi(std::string_view utf8) {
  const std::string ansi = text::Utf8ToAnsi(utf8);
  std::vector<std::string_view> characters;
  if (!SplitUtf8(utf8, &characters)) {
    if (!ansi.empty()) std::abort();
    return;
  }
  std::string one_by_one;
  std::string shown;  // what the display edge gives back
  bool ascii = true;
  for (std::string_view c : characters) {
    const std::string converted = text::Utf8ToAnsi(c);
    if (converted.empty() || converted.size() > 2) std::abort();
    if (c.size() == 1 && converted != c) std::abort();
    if (c.size() == 4 && converted != "?") std::abort();
    one_by_one += converted;
    shown += converted == "?" ? std::string_view("?") : c;
    ascii = ascii && c.size() == 1;
  }
  if (ansi != one_by_one) std::abort();
  if (ascii && ansi != utf8) std::abort();
  if (ansi.size() > utf8.size()) std::abort();
  if (text::AnsiToUtf8(ansi) != shown) std::abort();
}

void CheckAnsiToUtf8(std::string_view ansi) {
  const std::string utf8 = text::AnsiToUtf8(ansi);
  std::vector<std::string_view> characters;
  if (!SplitUtf8(utf8, &characters)) std::abort();
  // Every GBK character comes back whole and every undecodable byte as one "?".
  const std::string again = text::Utf8ToAnsi(utf8);
  if (again.size() != ansi.size()) std::abort();
  for (std::size_t i = 0; i < ansi.size(); ++i) {
    if (again[i] != ansi[i] && again[i] != '?') std::abort();
    if (static_cast<unsigned char>(ansi[i]) < 0x80 && again[i] != ansi[i]) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CheckUtf8ToAnsi(bytes);
  CheckAnsiToUtf8(bytes);
  return 0;
}
