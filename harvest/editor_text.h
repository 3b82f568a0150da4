// harvest/editor_text.h: how a text file that the seller edits in the desktop's own
// editor begins, so that the editor opens and saves it as UTF-8. One file per system.
#pragma once

#include <string_view>

namespace harvest {

// The bytes in front of such a file's UTF-8 text: none on Linux, whose editors take
// UTF-8 as it is; UTF-8's byte-order mark on Windows, without which Notepad on an
// older Windows, or one set to another code page, reads the file in its ANSI code page.
std::string_view EditorTextMark();

}  // namespace harvest
