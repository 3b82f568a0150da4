/*
 * Reads the display orientation out of a JPEG's Exif block, and turns a raster to match. The
 * search walks the marker segments from the front and hands the first Exif block to the TIFF
 * reader, which follows the header's offset to a directory and scans its entries. Malformed data
 * ends the search with 1, a value Orient leaves alone, so the answer can be passed on unchecked.
 */
#include "imaging/exif_orientation.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace imaging {
namespace {

constexpr std::uint16_t kOrientationTag = 0x0112;
constexpr std::uint16_t kShortType = 3;

// Exif's TIFF block, read in the byte order its header names. Every read is checked
// against the block's end: the offsets come from the file.
class TiffBlock {
 public:
  explicit TiffBlock(std::string_view bytes) : bytes_(bytes) {}

  // Has to succeed before the other reads mean anything, since it sets the byte order they use;
  // the 42 is already read in that order.
  bool ReadOrder() {
    if (bytes_.size() < 8) return false;
    if (bytes_.substr(0, 2) == "II") {
      little_ = true;
    } else if (bytes_.substr(0, 2) != "MM") {
      return false;
    }
    std::uint16_t magic = 0;
    return Read16(2, magic) && magic == 42;
  }

  bool Read16(std::size_t at, std::uint16_t& value) const {
    // Testing `at` first keeps the subtraction from wrapping.
    if (at > bytes_.size() || bytes_.size() - at < 2) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes_.data() + at);
    value = little_ ? std::uint16_t(p[0] | p[1] << 8) : std::uint16_t(p[0] << 8 | p[1]);
    return true;
  }

  bool Read32(std::size_t at, std::uint32_t& value) const {
    std::uint16_t first = 0, second = 0;
    if (!Read16(at, first) || !Read16(at + 2, second)) return false;
    value = little_ ? std::uint32_t(second) << 16 | first
                    : std::uint32_t(first) << 16 | second;
    return true;
  }

 private:
  std::string_view bytes_;
  bool little_ = false;
};

int OrientationInTiff(std::string_view tiff) {
  TiffBlock block(tiff);
  std::uint32_t ifd = 0;
  std::uint16_t entries = 0;
  if (!block.ReadOrder() || !block.Read32(4, ifd) || !block.Read16(ifd, entries))
    return 1;
  for (std::uint32_t i = 0; i < entries; ++i) {
    // A two-byte count precedes the 12-byte entries: with ifd 8, entry 0 starts at 10 and entry 1
    // at 22.
    const std::size_t entry = std::size_t(ifd) + 2 + 12 * std::size_t(i);
    std::uint16_t tag = 0, type = 0, value = 0;
    std::uint32_t count = 0;
    if (!block.Read16(entry, tag)) return 1;
    if (tag != kOrientationTag) continue;
    // A SHORT sits in the first two bytes of the four-byte value field in either byte order, hence
    // a 16-bit read at offset 8.
    if (!block.Read16(entry + 2, type) || !block.Read32(entry + 4, count) ||
        !block.Read16(entry + 8, value) || type != kShortType || count != 1) {
      return 1;
    }
    return value >= 1 && value <= 8 ? value : 1;
  }
  return 1;
}

}  // namespace

int ExifOrientation(std::string_view jpeg) {
  if (jpeg.size() < 4 || static_cast<unsigned char>(jpeg[0]) != 0xFF ||
      static_cast<unsigned char>(jpeg[1]) != 0xD8) {
    return 1;
  }
  std::size_t at = 2;
  while (at + 4 <= jpeg.size()) {
    if (static_cast<unsigned char>(jpeg[at]) != 0xFF) return 1;
    const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
    // Fill bytes before a marker.
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) return 1;
    const std::size_t length = std::size_t(static_cast<unsigned char>(jpeg[at + 2]))
                                   << 8 |
                               static_cast<unsigned char>(jpeg[at + 3]);
    // The length counts its own two bytes but not the marker's: 8 means a 6-byte body and the next
    // marker 10 bytes on. Below 2, `length - 2` would wrap.
    if (length < 2 || at + 2 + length > jpeg.size()) return 1;
    const std::string_view body = jpeg.substr(at + 4, length - 2);
    // The explicit 6 keeps the two zero bytes, which a C-string length would drop.
    constexpr std::string_view kExif("Exif\0\0", 6);
    if (marker == 0xE1 && body.substr(0, kExif.size()) == kExif) {
      return OrientationInTiff(body.substr(kExif.size()));
    }
    at += 2 + length;
  }
  return 1;
}

Raster Orient(Raster raster, int orientation) {
  if (orientation < 2 || orientation > 8) return raster;
  const int w = raster.width, h = raster.height, c = raster.components;
  const bool swapped = orientation >= 5;
  Raster out{swapped ? h : w, swapped ? w : h, c, {}, std::move(raster.palette)};
  out.pixels.resize(raster.pixels.size());
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      // The stored pixel that is shown at (x, y).
      int sx = x, sy = y;
      switch (orientation) {
        case 2:
          sx = w - 1 - x;
          break;
        case 3:
          sx = w - 1 - x, sy = h - 1 - y;
          break;
        case 4:
          sy = h - 1 - y;
          break;
        case 5:
          sx = y, sy = x;
          break;
        // For a 3 x 2 raster, shown (0, 0) comes from stored (0, 1) and shown (1, 0) from stored
        // (0, 0): the left column, read upwards, becomes the top row.
        case 6:
          sx = y, sy = h - 1 - x;
          break;
        case 7:
          sx = w - 1 - y, sy = h - 1 - x;
          break;
        case 8:
          sx = w - 1 - y, sy = x;
          break;
      }
      std::memcpy(&out.pixels[(std::size_t(y) * out.width + x) * c],
                  &raster.pixels[(std::size_t(sy) * w + sx) * c], std::size_t(c));
    }
  }
  return out;
}

}  // namespace imaging
