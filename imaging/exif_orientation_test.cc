/*
 * Checks reading the orientation tag and turning rasters separately. The reading cases wrap a
 * handmade Exif block in a really encoded JPEG, so the segment walk runs as well as the tag
 * lookup; damaged blocks must give 1. The turning cases use rasters small enough to write every
 * expected pixel by hand.
 */
#include "imaging/exif_orientation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/exif_for_test.h"
#include "imaging/jpeg_codec.h"
#include "imaging/synthetic_photo.h"

namespace imaging {
namespace {

std::string JpegWithApp1(const std::string& app1) {
  EncodeOptions options;
  options.app1 = app1;
  return EncodeJpeg(SyntheticPhoto(16, 8, 1), 90, options).value();
}

TEST(ExifOrientation, Cases) {
  std::string broken_offset = testing::ExifApp1(6);
  // Six bytes of Exif prefix, then the low byte of the big-endian offset at TIFF bytes 4 to 7: 8
  // becomes 127, while the TIFF block is 26 bytes long.
  broken_offset[6 + 7] = '\x7F';  // IFD0 far past the block's end
  std::string long_type = testing::ExifApp1(6, true);
  // Skips the prefix, the TIFF header, the entry count and the tag to reach the type's low byte,
  // which comes first in little-endian order.
  long_type[6 + 8 + 2 + 2] = 4;  // LONG where a SHORT belongs
  struct Row {
    const char* name;
    std::string bytes;
    int want;
  };
  const std::vector<Row> kRows = {
      {"quarter turn, big-endian", JpegWithApp1(testing::ExifApp1(6)), 6},
      {"quarter turn back, little-endian", JpegWithApp1(testing::ExifApp1(8, true)), 8},
      {"half a turn", JpegWithApp1(testing::ExifApp1(3)), 3},
      {"mirrored and turned", JpegWithApp1(testing::ExifApp1(5, true)), 5},
      {"JFIF without Exif", EncodeJpeg(SyntheticPhoto(16, 8, 1), 90).value(), 1},
      {"out of range", JpegWithApp1(testing::ExifApp1(9)), 1},
      {"zero", JpegWithApp1(testing::ExifApp1(0)), 1},
      {"IFD offset past the end", JpegWithApp1(broken_offset), 1},
      {"tag of the wrong type", JpegWithApp1(long_type), 1},
      {"an APP1 that is not Exif", JpegWithApp1("http://ns.adobe.com/xap/1.0/\0x"), 1},
      {"not a JPEG", "\x89PNG\r\n\x1a\n", 1},
      {"empty", "", 1},
      {"cut inside the Exif block", JpegWithApp1(testing::ExifApp1(6)).substr(0, 20), 1},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ExifOrientation(row.bytes), row.want);
  }
}

// A 3 x 2 grey raster whose pixels are numbered row by row:
//   1 2 3
//   4 5 6
TEST(Orient, TurnsAndMirrorsAsExifSays) {
  const Raster stored{3, 2, 1, {1, 2, 3, 4, 5, 6}, {}};
  struct Row {
    int orientation;
    int width, height;
    std::vector<unsigned char> shown;
  };
  // Orientations 5 to 8 expect 2 x 3 instead of 3 x 2. The last two rows, 0 and 9, lie outside the
  // range and must come back unchanged.
  const Row kRows[] = {
      {1, 3, 2, {1, 2, 3, 4, 5, 6}}, {2, 3, 2, {3, 2, 1, 6, 5, 4}},
      {3, 3, 2, {6, 5, 4, 3, 2, 1}}, {4, 3, 2, {4, 5, 6, 1, 2, 3}},
      {5, 2, 3, {1, 4, 2, 5, 3, 6}}, {6, 2, 3, {4, 1, 5, 2, 6, 3}},
      {7, 2, 3, {6, 3, 5, 2, 4, 1}}, {8, 2, 3, {3, 6, 2, 5, 1, 4}},
      {0, 3, 2, {1, 2, 3, 4, 5, 6}}, {9, 3, 2, {1, 2, 3, 4, 5, 6}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.orientation);
    const Raster shown = Orient(stored, row.orientation);
    EXPECT_EQ(shown.width, row.width);
    EXPECT_EQ(shown.height, row.height);
    EXPECT_EQ(shown.pixels, row.shown);
  }
}

TEST(Orient, KeepsComponentsAndPalette) {
  Raster rgb{2, 1, 3, {10, 20, 30, 40, 50, 60}, {}};
  // A row of two pixels turned into a column keeps its byte order; the mirrored case below shows
  // that pixels move as whole triples.
  EXPECT_EQ(Orient(rgb, 6).pixels, (std::vector<unsigned char>{10, 20, 30, 40, 50, 60}));
  EXPECT_EQ(Orient(rgb, 2).pixels, (std::vector<unsigned char>{40, 50, 60, 10, 20, 30}));
  Raster palette{1, 2, 1, {0, 1}, {0, 255}};
  const Raster turned = Orient(palette, 8);
  EXPECT_EQ(turned.width, 2);
  EXPECT_EQ(turned.palette, (std::vector<unsigned char>{0, 255}));
}

}  // namespace
}  // namespace imaging
