// text/code_page.h: GBK (Windows code page 936), the legacy reading's encoding. Every
// text inside the engine is UTF-8: page texts once read, captions, log lines, events,
// the CSV, the product record, error details. GBK lives only at the legacy reading's
// edges, and these functions are its only crossings: the legacy page fetch turns a
// UTF-8 page into GBK (net/fetch_page.h), the legacy reading keeps its job list's GBK
// bytes (harvest/job_list.h) and converts its fields for events where it reads them,
// its log is GBK from its observer (harvest/log_observer.h) to the sinks made for it,
// and its stamp draws the caption's GBK form. Today's reading decodes a GBK job list
// once, on loading. Paths are neither: see base/system_path.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

// `utf8` as GBK. Empty gives empty. Ill-formed UTF-8 anywhere (a lead byte without
// all its continuation bytes, a sequence cut off by the end, an overlong form, a
// surrogate, a stray continuation byte, the bytes F5..FF, a code point past 10FFFF)
// empties the whole result. A character that GBK cannot hold, four-byte forms
// included, becomes one "?". NUL bytes pass through. Any thread.
std::string Utf8ToAnsi(std::string_view utf8);

// `ansi` (GBK) as UTF-8, for display. Never fails: each byte that does not start a
// GBK character (a lone or cut-off lead byte, a lead byte with a byte that cannot
// follow it, 0xFF) becomes U+FFFD, and decoding goes on with the next byte, so an
// ASCII byte behind a broken lead byte survives. Any thread.
std::string AnsiToUtf8(std::string_view ansi);

// Whether `text` is well-formed UTF-8 by the rules Utf8ToAnsi applies. Any thread.
bool IsUtf8(std::string_view text);

// At most `max_bytes` of UTF-8 `text`, cut before the character that would pass them,
// never inside one. Any thread.
inline std::string_view Utf8Prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// True for the bytes that open a GBK double-byte character, 0x81..0xFE.
inline bool IsGbkLeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

}  // namespace text
