// text/replace_all.h: replacing a substring throughout a GBK text.
#pragma once

#include <string>
#include <string_view>

namespace text {

// `text` with every occurrence of `old_text` replaced by `new_text`, searched left to
// right with exact byte comparison. Occurrences never overlap, inserted text is never
// searched again, and an occurrence that would begin on the second byte of a GBK
// double-byte character is passed over. The search stops at the first NUL byte of
// the text: from there on the text is copied unchanged, and an occurrence must end
// before it. An empty `old_text` leaves the text unchanged. Any thread.
std::string ReplaceAll(std::string_view text, std::string_view old_text,
                       std::string_view new_text);

}  // namespace text
