// text/text_between.h: cutting a section out of a page by a start and an end marker.
#pragma once

#include <string>
#include <string_view>

namespace text {

// The bytes of `text` between the first occurrence of `start_marker` and the first
// occurrence of `end_marker` that begins behind it, neither marker included. Markers
// are found without regard to the case of the ASCII letters A-Z (byte by byte, also
// inside GBK characters); the result keeps the text's own bytes. Empty when the text
// is only bytes up to 0x20, when either marker is empty or missing, or when the end
// marker stands directly behind the start marker. Any bytes, NUL included. Any thread.
std::string TextBetween(std::string_view text, std::string_view start_marker,
                        std::string_view end_marker);

}  // namespace text
