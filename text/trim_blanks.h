// text/trim_blanks.h: a line's value without the blanks around it.
#pragma once

#include <string_view>

namespace text {

// `text` without its leading spaces and tabs and its trailing spaces, tabs and CRs (a
// CR LF line's CR included); no other byte is dropped.
std::string_view TrimBlanks(std::string_view text);

}  // namespace text
