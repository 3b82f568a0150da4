#include "imaging/jpeg_coefficient_stamp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "imaging/caption_style.h"
#include "imaging/fixture_encoders.h"
#include "imaging/jpeg_codec.h"
#include "imaging/stamp_caption.h"
#include "imaging/synthetic_photo.h"
#include "text/code_page.h"

namespace imaging {
namespace {

// A 48 x 24 logo: opaque green on the left, half-transparent blue on the right.
std::shared_ptr<const Raster> GreenBlueLogo() {
  Raster logo{48, 24, 4, std::vector<unsigned char>(48 * 24 * 4, 0), {}};
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 48; ++x) {
      unsigned char* p = &logo.pixels[(std::size_t(y) * 48 + x) * 4];
      if (x < 24) {
        p[1] = 200, p[3] = 255;
      } else {
        p[2] = 255, p[3] = 128;
      }
    }
  }
  return std::make_shared<const Raster>(std::move(logo));
}

Raster Grey(const Raster& rgb) {
  Raster grey{rgb.width, rgb.height, 1, {}, {}};
  grey.pixels.resize(std::size_t(rgb.width) * rgb.height);
  for (std::size_t i = 0; i < grey.pixels.size(); ++i)
    grey.pixels[i] = rgb.pixels[3 * i + 1];
  return grey;
}

const unsigned char* Pixel(const Raster& raster, int x, int y) {
  return &raster.pixels[(std::size_t(y) * raster.width + x) * raster.components];
}

// The picture as the decoding way stamps it: decoded (a grey one through the 236-grey
// palette), drawn on, encoded again at quality 90.
std::string DecodedWay(const std::string& jpeg, const CaptionStyle& style) {
  DecodeOptions decode;
  decode.gray_palette_colors = 236;
  Raster raster = DecodeJpeg(jpeg, decode).value();
  EXPECT_TRUE(DrawStyledCaption(style, raster).has_value());
  return EncodeJpeg(raster, 90).value();
}

struct Source {
  const char* name;
  int width, height;
  EncodeOptions encoding;
  bool grey = false;
  CaptionPosition position = CaptionPosition::kMiddle;
  bool logo = false;
  // The pixels the caption's strokes cover, at least.
  int min_strokes = 200;
  const char* text = "官网 velmar.example QQ 0000";
};

EncodeOptions Sampled(int h, int v) {
  EncodeOptions options;
  options.luma_h = h;
  options.luma_v = v;
  return options;
}

EncodeOptions Progressive() {
  EncodeOptions options;
  options.progressive = true;
  return options;
}

EncodeOptions Restarts(int rows) {
  EncodeOptions options;
  options.restart_rows = rows;
  return options;
}

const Source kSources[] = {
    {"4:2:0, middle", 800, 800, Sampled(2, 2)},
    {"4:2:2, top", 800, 800, Sampled(2, 1), false, CaptionPosition::kTop},
    {"4:4:4, bottom", 800, 800, Sampled(1, 1), false, CaptionPosition::kBottom},
    {"4:4:0, middle", 640, 480, Sampled(1, 2)},
    {"progressive", 800, 800, Progressive()},
    {"progressive, bottom, logo", 800, 600, Progressive(), false,
     CaptionPosition::kBottom, true},
    {"a restart marker behind every MCU row", 800, 800, Restarts(1)},
    {"restart markers, top, logo", 800, 800, Restarts(3), false, CaptionPosition::kTop,
     true},
    {"799 x 601", 799, 601, Sampled(2, 2)},
    {"799 x 601, 4:4:4, bottom", 799, 601, Sampled(1, 1), false,
     CaptionPosition::kBottom},
    {"17 x 9000", 17, 9000, Sampled(2, 2), false, CaptionPosition::kMiddle, false, 20,
     "Q"},
    {"one MCU row high", 800, 16, Sampled(2, 2), false, CaptionPosition::kMiddle, false,
     0},
    {"one MCU row high, 4:4:4", 800, 8, Sampled(1, 1), false, CaptionPosition::kMiddle,
     false, 0},
    {"grey", 800, 800, {}, true},
    {"grey, top, logo", 640, 480, {}, true, CaptionPosition::kTop, true},
};

CaptionStyle StyleOf(const Source& source) {
  CaptionStyle style;
  style.text = source.text;
  style.position = source.position;
  if (source.logo) style.logo = GreenBlueLogo();
  return style;
}

// Every block of `got` equals the same block of `want`, outside the block rows
// [first_row, end_row) of a plane `rows_per_mcu` block rows to an MCU row; a count of
// those that differ inside.
int ExpectSameOutside(const JpegCoefficients::Plane& want,
                      const JpegCoefficients::Plane& got, int first_mcu_row,
                      int end_mcu_row) {
  EXPECT_EQ(got.width_in_blocks, want.width_in_blocks);
  EXPECT_EQ(got.height_in_blocks, want.height_in_blocks);
  EXPECT_EQ(got.quant, want.quant);
  int changed_inside = 0, changed_outside = 0;
  for (int r = 0; r < want.height_in_blocks; ++r) {
    const int mcu_row = r / want.v_samp;
    for (int c = 0; c < want.width_in_blocks; ++c) {
      const bool same =
          std::equal(want.Block(r, c), want.Block(r, c) + 64, got.Block(r, c));
      if (mcu_row >= first_mcu_row && mcu_row < end_mcu_row) {
        changed_inside += same ? 0 : 1;
      } else {
        changed_outside += same ? 0 : 1;
      }
    }
  }
  EXPECT_EQ(changed_outside, 0);
  return changed_inside;
}

// A sample of the raster as RGB, a palette raster's grey included.
int Level(const Raster& raster, int x, int y, int k) {
  const unsigned char* p = Pixel(raster, x, y);
  if (!raster.palette.empty()) return raster.palette[*p];
  return p[raster.components == 1 ? 0 : k];
}

// The most two pixels differ in any of R, G and B.
int Distance(const Raster& a, const Raster& b, int x, int y) {
  int most = 0;
  for (int k = 0; k < 3; ++k)
    most = std::max(most, std::abs(Level(a, x, y, k) - Level(b, x, y, k)));
  return most;
}

void ExpectStampedInItsCoefficients(const Source& source) {
  const Raster photo = SyntheticPhoto(source.width, source.height, 7);
  const std::string jpeg =
      EncodeJpeg(source.grey ? Grey(photo) : photo, 85, source.encoding).value();
  auto style = std::make_shared<const CaptionStyle>(StyleOf(source));
  StampOptions options;
  options.style = style;
  base::Result<StampedPicture> stamped = StampPictureWay(jpeg, "", options);
  ASSERT_TRUE(stamped.has_value()) << stamped.error().detail;
  EXPECT_EQ(stamped->way, StampWay::kCoefficients);

  const PlacedCaption placed =
      PlaceStyledCaption(*style, source.width, source.height).value();
  ASSERT_LT(placed.drawn.top, placed.drawn.bottom) << "the caption has room";
  const JpegCoefficients before = ReadJpegCoefficients(jpeg).value();
  const JpegCoefficients after = ReadJpegCoefficients(stamped->bytes).value();
  ASSERT_EQ(after.planes().size(), 3u);
  int v_max = 1;
  for (const JpegCoefficients::Plane& plane : before.planes())
    v_max = std::max(v_max, plane.v_samp);
  const int mcu_height = 8 * v_max;
  const int first = placed.drawn.top / mcu_height;
  const int end = (placed.drawn.bottom + mcu_height - 1) / mcu_height;
  int changed = 0;
  for (std::size_t p = 0; p < before.planes().size(); ++p) {
    SCOPED_TRACE("plane " + std::to_string(p));
    changed += ExpectSameOutside(before.planes()[p], after.planes()[p], first, end);
  }
  EXPECT_GT(changed, 0) << "the caption's blocks changed";
  if (source.grey) {
    // Neutral chroma everywhere: the caption takes the grey nearest its colour.
    for (std::size_t p = 1; p < 3; ++p) {
      const JpegCoefficients::Plane& chroma = after.planes()[p];
      for (int r = 0; r < chroma.height_in_blocks; ++r) {
        for (int c = 0; c < chroma.width_in_blocks; ++c) {
          const std::int16_t* block = chroma.Block(r, c);
          ASSERT_TRUE(
              std::all_of(block, block + 64, [](std::int16_t k) { return k == 0; }));
        }
      }
    }
  }

  // Decoded by libjpeg, as any viewer decodes it: the pixels away from the caption's
  // MCU rows are the source's, and the caption is where the decoding way puts it.
  const Raster source_pixels = DecodeJpeg(jpeg).value();
  const Raster out = DecodeJpeg(stamped->bytes).value();
  ASSERT_EQ(out.width, source.width);
  ASSERT_EQ(out.height, source.height);
  ASSERT_EQ(out.components, 3);
  const int quiet_top = std::max(0, first * mcu_height - 2);
  const int quiet_bottom = std::min(source.height, end * mcu_height + 2);
  int differing_rows = 0;
  for (int y = 0; y < source.height; ++y) {
    if (y >= quiet_top && y < quiet_bottom) continue;
    for (int x = 0; x < source.width; ++x) {
      const unsigned char* want = Pixel(source_pixels, x, y);
      const unsigned char* got = Pixel(out, x, y);
      const bool same = source.grey
                            ? got[0] == want[0] && got[1] == want[0] && got[2] == want[0]
                            : std::equal(want, want + 3, got);
      if (!same) {
        ++differing_rows;
        break;
      }
    }
  }
  EXPECT_EQ(differing_rows, 0);

  // Against the caption drawn onto the source's own pixels, nothing encoded (the
  // decoding way's drawing): the coefficient way's caption is as close to it as the
  // decoding way's, give or take a little, and its strokes lie on the same pixels.
  DecodeOptions palette;
  palette.gray_palette_colors = 236;
  const Raster underneath = DecodeJpeg(jpeg, palette).value();
  Raster drawn = underneath;
  ASSERT_TRUE(DrawStyledCaption(*style, drawn).has_value());
  const Raster decoded_way = DecodeJpeg(DecodedWay(jpeg, *style)).value();
  // The strokes: pixels the drawing changed a lot. A way draws a stroke's pixel where
  // its pixel lies near the drawing's.
  int strokes = 0, strokes_here = 0, strokes_decoded_way = 0, strokes_both = 0;
  long error_here = 0, error_decoded_way = 0, compared = 0;
  for (int y = std::max(0, placed.drawn.top);
       y < std::min(source.height, placed.drawn.bottom); ++y) {
    for (int x = std::max(0, placed.drawn.left);
         x < std::min(source.width, placed.drawn.right); ++x) {
      if (Distance(drawn, underneath, x, y) > 80) {
        ++strokes;
        const bool here = Distance(drawn, out, x, y) < 50;
        const bool decoded = Distance(drawn, decoded_way, x, y) < 50;
        strokes_here += here;
        strokes_decoded_way += decoded;
        strokes_both += here && decoded;
      }
      for (int k = 0; k < 3; ++k) {
        error_here += std::abs(Level(drawn, x, y, k) - Level(out, x, y, k));
        error_decoded_way +=
            std::abs(Level(drawn, x, y, k) - Level(decoded_way, x, y, k));
      }
      compared += 3;
    }
  }
  ASSERT_GT(compared, 0);
  // Tolerances, where the decoding way draws 100 strokes' pixels or more: the
  // coefficient way draws at least 90 % as many as the decoding way does, and the two
  // agree on 85 % of the decoding way's (they part on the strokes' edges, where each
  // samples chroma its own way). Always: the coefficient way's mean distance from the
  // drawing is at most 15 % and one level more than the decoding way's.
  EXPECT_GE(strokes, source.min_strokes);
  if (strokes_decoded_way >= 100) {
    EXPECT_GE(strokes_here, strokes_decoded_way * 9 / 10);
    EXPECT_GE(strokes_both, strokes_decoded_way * 85 / 100);
  }
  EXPECT_LE(double(error_here), error_decoded_way * 1.15 + compared);
  if (!source.grey && !source.encoding.progressive) {
    // Baseline sources are written with their own standard Huffman tables and come
    // back with tables made for them: no larger than the source and the caption.
    const double band_share = double(end - first) * mcu_height / source.height;
    EXPECT_LE(double(stamped->bytes.size()), jpeg.size() * (1 + band_share) + 1024);
  }
}

TEST(StampCoefficients, OnlyTheCaptionRowsChangeAndTheCaptionIsThere) {
  for (const Source& source : kSources) {
    SCOPED_TRACE(source.name);
    ExpectStampedInItsCoefficients(source);
  }
}

TEST(StampCoefficients, WhatCannotKeepItsCoefficientsIsDecoded) {
  const Raster photo = SyntheticPhoto(320, 240, 5);
  Raster cmyk{320, 240, 4, std::vector<unsigned char>(320 * 240 * 4, 60), {}};
  auto style = std::make_shared<const CaptionStyle>(StyleOf(kSources[0]));
  StampOptions current, legacy, nothing_to_draw;
  current.style = style;
  legacy.legacy = true;
  nothing_to_draw.style = std::make_shared<const CaptionStyle>();
  const std::string jpeg = EncodeJpeg(photo, 90).value();
  struct Row {
    const char* name;
    std::string bytes;
    const StampOptions& options;
    StampWay way;
  };
  const Row kRows[] = {
      {"a JPEG", jpeg, current, StampWay::kCoefficients},
      {"a CMYK JPEG", EncodeJpeg(cmyk, 90).value(), current, StampWay::kReencoded},
      {"a PNG", EncodePng(photo).value(), current, StampWay::kReencoded},
      {"the legacy caption", jpeg, legacy, StampWay::kReencoded},
      {"nothing to draw", jpeg, nothing_to_draw, StampWay::kAsItCame},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const base::Result<StampedPicture> stamped =
        StampPictureWay(row.bytes, text::Utf8ToAnsi("官网"), row.options);
    ASSERT_TRUE(stamped.has_value()) << stamped.error().detail;
    EXPECT_EQ(stamped->way, row.way);
    EXPECT_TRUE(DecodeJpeg(stamped->bytes).has_value());
  }
  const base::Result<JpegCoefficients> refused =
      ReadJpegCoefficients(EncodeJpeg(cmyk, 90).value());
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, base::ErrorCode::kUnsupported);
}

TEST(StampCoefficients, BrokenJpegsFailAsTheDecodingWayFails) {
  const std::string jpeg = EncodeJpeg(SyntheticPhoto(320, 240, 5), 90).value();
  StampOptions options;
  options.style = std::make_shared<const CaptionStyle>(StyleOf(kSources[0]));
  for (const std::string& broken :
       {jpeg.substr(0, jpeg.size() / 2), jpeg.substr(0, jpeg.size() - 2)}) {
    SCOPED_TRACE(broken.size());
    const base::Result<StampedPicture> stamped = StampPictureWay(broken, "", options);
    ASSERT_FALSE(stamped.has_value());
    EXPECT_EQ(stamped.error().code, base::ErrorCode::kDecode);
  }
}

TEST(WriteJpegCoefficients, UnchangedCoefficientsComeBackBlockForBlock) {
  for (const HuffmanTables tables :
       {HuffmanTables::kLikeTheSource, HuffmanTables::kStandard,
        HuffmanTables::kMadeForThePicture}) {
    SCOPED_TRACE(static_cast<int>(tables));
    const std::string jpeg =
        EncodeJpeg(SyntheticPhoto(333, 222, 9), 75, Progressive()).value();
    const JpegCoefficients read = ReadJpegCoefficients(jpeg).value();
    const std::string written = WriteJpegCoefficients(read, tables).value();
    const JpegCoefficients again = ReadJpegCoefficients(written).value();
    ASSERT_EQ(again.planes().size(), read.planes().size());
    for (std::size_t p = 0; p < read.planes().size(); ++p) {
      EXPECT_EQ(ExpectSameOutside(read.planes()[p], again.planes()[p], 0, 0), 0);
    }
    EXPECT_EQ(written.find("\xFF\xC2"), std::string::npos) << "baseline";
  }
}

TEST(WriteJpegCoefficients, SourcesKeepTheirKindOfHuffmanTables) {
  const Raster photo = SyntheticPhoto(320, 240, 4);
  struct Row {
    const char* name;
    EncodeOptions encoding;
    HuffmanTables like;  // what kLikeTheSource writes the same bytes as
  };
  const Row kRows[] = {
      {"the standard tables", {}, HuffmanTables::kStandard},
      {"progressive, with tables of its own", Progressive(),
       HuffmanTables::kMadeForThePicture},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const JpegCoefficients read =
        ReadJpegCoefficients(EncodeJpeg(photo, 85, row.encoding).value()).value();
    const std::string standard =
        WriteJpegCoefficients(read, HuffmanTables::kStandard).value();
    const std::string made =
        WriteJpegCoefficients(read, HuffmanTables::kMadeForThePicture).value();
    EXPECT_LT(made.size(), standard.size());
    EXPECT_EQ(WriteJpegCoefficients(read, HuffmanTables::kLikeTheSource).value(),
              row.like == HuffmanTables::kStandard ? standard : made);
  }
}

}  // namespace
}  // namespace imaging
