// harvest/safe_file_name.h: a text a page wrote (a SKU value's name) made a part of a
// file name that Windows and Linux both take as it is. Pure; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace harvest {

inline constexpr std::size_t kMaxNamePartBytes = 60;

// `utf8` with every character that Windows reserves ("<>:\"/\\|?*", control characters)
// and every byte that is no part of a UTF-8 character turned into "_", blanks at the
// start and blanks and dots at the end left out (Windows drops those), and a name that
// Windows reserves for a device ("CON", "prn", "COM1", "LPT9.txt", ...) given a
// trailing "_"; then cut to at most `max_bytes`, before a character that would not fit
// (and its trailing blanks and dots left out again). Other characters (Chinese,
// emoji) stay. Empty when nothing is left.
std::string SafeFileName(std::string_view utf8,
                         std::size_t max_bytes = kMaxNamePartBytes);

}  // namespace harvest
