// text/code_page_tables.h: code page 936 (GBK) as lookup tables, read once from the
// system's own conversion: iconv on Linux (iconv_code_page.cc), Windows' conversion
// functions on Windows (windows_code_page.cc). code_page.cc converts with them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace text {

inline constexpr std::size_t kGbkTrailCount = 0xFF - 0x40;  // trail bytes 0x40..0xFE

struct CodePageTables {
  // GBK bytes of each BMP code point: one byte (below 0x100) or lead << 8 | trail;
  // 0 where GBK has no character (U+0000 itself is the byte 0).
  std::array<std::uint16_t, 0x10000> to_gbk{};
  // The code point of each byte 0x80..0xFF on its own, 0 where none.
  std::array<std::uint16_t, 0x80> single_to_unicode{};
  // The code point of each double-byte character, 0 where none; the lead byte 0x81..0xFE
  // picks a row of kGbkTrailCount entries.
  std::array<std::uint16_t, 0x7E * kGbkTrailCount> pair_to_unicode{};
};

// Never fails: without the system's conversion the tables stay empty, so ASCII still
// converts and every other character becomes "?" or U+FFFD. Called once per process.
std::unique_ptr<const CodePageTables> ReadCodePageTables();

}  // namespace text
