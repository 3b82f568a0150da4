#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "text/code_page_tables.h"

namespace text {
namespace {

// glibc's "CP936" is Windows code page 936: 0x80 is the euro sign and A1A4 the
// middle dot, as on Windows ("GBK" is the same table in glibc).
constexpr char kAnsiName[] = "CP936";
constexpr char kUnicodeName[] = "UTF-16LE";

// Converts the `size` bytes at `in` with `cd`; the code point when they form exactly
// one character, else 0.
std::uint16_t DecodeOne(iconv_t cd, const char* in, std::size_t size) {
  char* in_at = const_cast<char*>(in);  // iconv's signature; it only reads
  std::size_t in_left = size;
  char out[8];
  char* out_at = out;
  std::size_t out_left = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1) ||
      in_left != 0 || sizeof out - out_left != 2) {
    return 0;
  }
  return static_cast<std::uint16_t>(static_cast<unsigned char>(out[0]) |
                                    static_cast<unsigned char>(out[1]) << 8);
}

}  // namespace

std::unique_ptr<const CodePageTables> ReadCodePageTables() {
  auto tables = std::make_unique<CodePageTables>();
  // Without the gconv modules iconv cannot open the code page.
  const iconv_t decoder = iconv_open(kUnicodeName, kAnsiName);
  if (decoder == reinterpret_cast<iconv_t>(-1)) return tables;
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const char in[1] = {static_cast<char>(byte)};
    if (std::uint16_t u = DecodeOne(decoder, in, 1); u >= 0x80) {
      tables->single_to_unicode[byte - 0x80] = u;
      tables->to_gbk[u] = static_cast<std::uint16_t>(byte);
    }
  }
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      const std::uint16_t u = DecodeOne(decoder, in, 2);
      if (u < 0x80) continue;
      tables->pair_to_unicode[(lead - 0x81) * kGbkTrailCount + (trail - 0x40)] = u;
      tables->to_gbk[u] = static_cast<std::uint16_t>(lead << 8 | trail);
    }
  }
  iconv_close(decoder);
  return tables;
}

}  // namespace text
