#include "text/code_page.h"

#include <cstddef>
#include <cstdint>
#include <memory>

#include "text/append_utf8.h"
#include "text/code_page_tables.h"

namespace text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// A lookup per character rather than a call into the system's conversion for each
// text: iconv costs more than a hundred microseconds for each character GBK cannot
// hold (it backs up over its internal buffer after every failure), so a page full of
// emoji would crawl, while a lookup is linear and needs no per-call state, so any
// number of threads share the tables. The rules for ill-formed input are ours, the
// same on every system.
const CodePageTables& Tables() {
  static const std::unique_ptr<const CodePageTables> tables = ReadCodePageTables();
  return *tables;
}

// Decodes the well-formed UTF-8 sequence at data[0..size) into *code_point and
// returns its length, or returns 0 when it is ill-formed: the byte ranges of the
// Unicode standard's table of well-formed sequences, which rule out overlong forms,
// surrogates and code points past 10FFFF.
std::size_t DecodeUtf8(const unsigned char* data, std::size_t size,
                       char32_t* code_point) {
  const unsigned char lead = data[0];
  std::size_t length = 0;
  unsigned char low = 0x80;  // range of the second byte
  unsigned char high = 0xBF;
  if (lead < 0x80) {
    *code_point = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    *code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    *code_point = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    *code_point = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (size < length || data[1] < low || data[1] > high) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (data[i] < 0x80 || data[i] > 0xBF) return 0;
    *code_point = *code_point << 6 | (data[i] & 0x3F);
  }
  return length;
}

// The first position at or after `from` that holds a byte of 0x80 or more, or `size`.
std::size_t AsciiRunEnd(const unsigned char* data, std::size_t from, std::size_t size) {
  while (from < size && data[from] < 0x80) ++from;
  return from;
}

}  // namespace

bool IsUtf8(std::string_view text) {
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  for (std::size_t i = AsciiRunEnd(data, 0, size); i < size;
       i = AsciiRunEnd(data, i, size)) {
    char32_t code_point = 0;
    const std::size_t length = DecodeUtf8(data + i, size - i, &code_point);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string Utf8ToAnsi(std::string_view utf8) {
  const auto* data = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t size = utf8.size();
  std::size_t i = AsciiRunEnd(data, 0, size);
  if (i == size) return std::string(utf8);

  const CodePageTables& tables = Tables();
  // No GBK character is longer than its UTF-8 form, so the input size bounds it.
  std::string out;
  out.reserve(size);
  out.append(utf8.substr(0, i));
  while (i < size) {
    const std::size_t ascii_end = AsciiRunEnd(data, i, size);
    out.append(utf8.substr(i, ascii_end - i));
    i = ascii_end;
    if (i == size) break;
    char32_t code_point = 0;
    const std::size_t length = DecodeUtf8(data + i, size - i, &code_point);
    if (length == 0) return std::string();
    i += length;
    const std::uint16_t gbk = code_point < 0x10000 ? tables.to_gbk[code_point] : 0;
    if (gbk == 0) {
      out += '?';
    } else if (gbk < 0x100) {
      out += static_cast<char>(gbk);
    } else {
      out += static_cast<char>(gbk >> 8);
      out += static_cast<char>(gbk & 0xFF);
    }
  }
  return out;
}

std::string AnsiToUtf8(std::string_view ansi) {
  const auto* data = reinterpret_cast<const unsigned char*>(ansi.data());
  const std::size_t size = ansi.size();
  std::size_t i = AsciiRunEnd(data, 0, size);
  if (i == size) return std::string(ansi);

  const CodePageTables& tables = Tables();
  std::string out;
  out.reserve(size + size / 2);
  out.append(ansi.substr(0, i));
  while (i < size) {
    const std::size_t ascii_end = AsciiRunEnd(data, i, size);
    out.append(ansi.substr(i, ascii_end - i));
    i = ascii_end;
    if (i == size) break;
    const unsigned char byte = data[i];
    std::uint16_t code_point = 0;
    if (IsGbkLeadByte(byte) && i + 1 < size && data[i + 1] >= 0x40 &&
        data[i + 1] <= 0xFE) {
      code_point =
          tables.pair_to_unicode[(byte - 0x81) * kGbkTrailCount + (data[i + 1] - 0x40)];
    }
    if (code_point != 0) {
      i += 2;
    } else {
      // Only this byte is replaced: the next one may start a good character, such as
      // the ASCII byte behind a broken lead byte.
      code_point = tables.single_to_unicode[byte - 0x80];
      if (code_point == 0) code_point = kReplacement;
      ++i;
    }
    AppendUtf8(code_point, out);
  }
  return out;
}

}  // namespace text
