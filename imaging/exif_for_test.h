// imaging/exif_for_test.h: the Exif APP1 block a camera writes for a turned photo, for
// EncodeOptions::app1, so tests can make JPEGs that carry an orientation. Tests only.
#pragma once

#include <string>

namespace imaging::testing {

// "Exif\0\0", a TIFF header in the byte order asked for, and IFD0 holding one entry:
// Orientation (0x0112), SHORT, count 1, `orientation`.
inline std::string ExifApp1(int orientation, bool little_endian = false) {
  auto u16 = [little_endian](unsigned value) {
    const char high = char(value >> 8 & 0xFF), low = char(value & 0xFF);
    return little_endian ? std::string{low, high} : std::string{high, low};
  };
  auto u32 = [&u16, little_endian](unsigned value) {
    return little_endian ? u16(value & 0xFFFF) + u16(value >> 16)
                         : u16(value >> 16) + u16(value & 0xFFFF);
  };
  std::string block = std::string("Exif\0\0", 6) + (little_endian ? "II" : "MM");
  block += u16(42) + u32(8);
  block += u16(1);  // one entry
  block += u16(0x0112) + u16(3) + u32(1) + u16(unsigned(orientation)) + u16(0);
  block += u32(0);  // no next IFD
  return block;
}

}  // namespace imaging::testing
