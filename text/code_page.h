// text/code_page.h: the system's ANSI code page. Every text inside the engine is a
// GBK byte string (Windows code page 936); UTF-8 appears only where pages arrive in it
// and where text is shown (window, terminal). These functions are the only crossing.
#pragma once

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

// True for the bytes that open a GBK double-byte character, 0x81..0xFE.
inline bool IsGbkLeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

}  // namespace text
