#include <windows.h>

#include <cstdint>
#include <memory>

#include "text/code_page_tables.h"

namespace text {
namespace {

// The engine's texts are GBK whatever the system's ANSI code page is: the log texts
// and the pages' patterns are GBK constants, so the tables are code page 936 by
// number, not CP_ACP (which is 936 only on a Simplified-Chinese system).
constexpr UINT kGbk = 936;

// The code point of the `size` bytes at `in` when they form exactly one character,
// else 0. MB_ERR_INVALID_CHARS keeps Windows from answering a byte pair it cannot
// decode with its default character.
std::uint16_t DecodeOne(const char* in, int size) {
  wchar_t out[2];
  const int got = MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, in, size, out, 2);
  return got == 1 ? static_cast<std::uint16_t>(out[0]) : 0;
}

}  // namespace

std::unique_ptr<const CodePageTables> ReadCodePageTables() {
  auto tables = std::make_unique<CodePageTables>();
  if (!IsValidCodePage(kGbk)) return tables;
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const char in[1] = {static_cast<char>(byte)};
    if (std::uint16_t u = DecodeOne(in, 1); u >= 0x80)
      tables->single_to_unicode[byte - 0x80] = u;
  }
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      if (std::uint16_t u = DecodeOne(in, 2); u >= 0x80)
        tables->pair_to_unicode[(lead - 0x81) * kGbkTrailCount + (trail - 0x40)] = u;
    }
  }
  // The encoding direction asks Windows too: where two byte forms decode to one
  // character, Windows' encoder, not the last form read, decides which one is written.
  // WC_NO_BEST_FIT_CHARS: a character GBK lacks gets no entry, so it becomes "?",
  // never a look-alike (Windows would otherwise write "a" for "å").
  for (unsigned u = 0x80; u < 0x10000; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;  // halves of pairs, never characters
    const wchar_t in[1] = {static_cast<wchar_t>(u)};
    char out[4];
    BOOL used_default = FALSE;
    const int got = WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, in, 1, out,
                                        sizeof out, nullptr, &used_default);
    const auto first = static_cast<unsigned char>(out[0]);
    if (used_default || got < 1 || got > 2 || first < 0x80) continue;
    tables->to_gbk[u] =
        got == 1
            ? first
            : static_cast<std::uint16_t>(first << 8 | static_cast<unsigned char>(out[1]));
  }
  return tables;
}

}  // namespace text
