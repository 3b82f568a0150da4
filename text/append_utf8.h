// text/append_utf8.h: one code point written as UTF-8, for the readers that decode
// escapes and other encodings into the engine's UTF-8 texts.
#pragma once

#include <string>

namespace text {

// Appends `code_point` (at most 10FFFF) as one to four UTF-8 bytes. A surrogate is
// written as its three bytes; callers that may meet one put U+FFFD in its place.
void AppendUtf8(char32_t code_point, std::string& out);

}  // namespace text
