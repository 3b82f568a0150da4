/*
 * Encodes synthetic rasters to JPEG in memory, reads them back and checks the pixels, sizes,
 * palettes and errors that come out. Where a case needs a damaged or oversized picture, a valid
 * file is encoded first and then cut, patched in its frame header or given extra scans, so the
 * change made is the one thing that differs from a file known to decode. Limits are tested from
 * both sides, with the last value accepted next to the first one refused. Many tests loop over a
 * table of named rows, and the row's name appears in the failure message. The tests share no state
 * and may run in any order.
 */
#include "imaging/jpeg_codec.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "imaging/fixture_encoders.h"
#include "imaging/jpeg_segments_for_test.h"
#include "imaging/synthetic_photo.h"

namespace imaging {
namespace {

using testing::FindSegment;
using testing::JpegSegments;

// Mean absolute difference per sample, not per pixel: in an RGB raster each channel counts on its
// own. `b` is indexed by `a`'s length, so it must hold at least as many samples. An empty `a`
// gives 0 / 0, a NaN, which no less-than check accepts.
double MeanDifference(const Raster& a, const Raster& b) {
  long long sum = 0;
  for (std::size_t i = 0; i < a.pixels.size(); ++i) {
    sum += std::abs(int(a.pixels[i]) - int(b.pixels[i]));
  }
  return double(sum) / double(a.pixels.size());
}

// A progressive 8 x 8 JPEG whose header says 800 x 800: every scan's data stops at
// the next marker long before its blocks are done.
std::string ShortScans() {
  EncodeOptions progressive;
  progressive.progressive = true;
  std::string jpeg = EncodeJpeg(SyntheticPhoto(8, 8, 1), 90, progressive).value();
  // FF C2 is the SOF2 marker of a progressive frame. Behind it come two length bytes and one
  // precision byte, so the height is at offsets 5 and 6 and the width at 7 and 8, high byte first.
  // 800 is 0x0320, written as 03 20. The scans still carry the data of an 8 x 8 picture, one luma
  // block where 800 x 800 needs 100 x 100.
  const std::size_t sof = jpeg.find("\xFF\xC2");
  jpeg[sof + 5] = jpeg[sof + 7] = char(800 >> 8);
  jpeg[sof + 6] = jpeg[sof + 8] = char(800 & 0xFF);
  return jpeg;
}

TEST(JpegCodec, ColourRoundTripKeepsThePicture) {
  const Raster photo = SyntheticPhoto(320, 240, 3);
  const base::Result<std::string> jpeg = EncodeJpeg(photo, 90);
  ASSERT_TRUE(jpeg.has_value());
  const base::Result<Raster> back = DecodeJpeg(*jpeg);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->width, 320);
  EXPECT_EQ(back->height, 240);
  EXPECT_EQ(back->components, 3);
  EXPECT_TRUE(back->palette.empty());
  // The bound is on the average because quality 90 and halved chroma lose detail: single samples
  // at sharp edges may be further off than 4 without failing.
  EXPECT_LT(MeanDifference(photo, *back), 4.0);
}

TEST(JpegCodec, FrameFollowsTheRasterAndOptions) {
  const Raster colour = SyntheticPhoto(64, 48, 1);
  // Raster is filled in the order width, height, components, pixels, palette; the trailing {}
  // leaves the palette empty, which makes this plain grey.
  Raster grey{64, 48, 1, std::vector<unsigned char>(64 * 48, 77), {}};
  Raster palette = grey;
  // Every pixel now is the index 1, which stands for grey 200. The raster still has one component,
  // so the palette alone makes it encode as three.
  palette.pixels.assign(64 * 48, 1);
  palette.palette = {0, 200};
  Raster cmyk{64, 48, 4, std::vector<unsigned char>(64 * 48 * 4, 30), {}};
  EncodeOptions progressive, exif, ycck;
  progressive.progressive = true;
  // The length 14 is needed because the literal contains zero bytes: without it the string would
  // end after "Exif". It counts 6 bytes of Exif prefix and 8 of TIFF header (MM, 42, offset 8).
  exif.app1 = std::string("Exif\0\0MM\0*\0\0\0\x08", 14);
  ycck.ycck = true;
  struct Row {
    const char* name;
    // A reference, so the rasters above must outlive the table; the options are copied into each
    // row.
    const Raster& raster;
    EncodeOptions options;
    unsigned char frame;  // SOF0 baseline, SOF2 progressive
    int components;
    bool jfif, app1, adobe;
  };
  const Row kRows[] = {
      {"colour", colour, {}, 0xC0, 3, true, false, false},
      {"grey", grey, {}, 0xC0, 1, true, false, false},
      {"palette greys become RGB", palette, {}, 0xC0, 3, true, false, false},
      {"progressive", colour, progressive, 0xC2, 3, true, false, false},
      {"APP1 in place of JFIF", colour, exif, 0xC0, 3, false, true, false},
      {"CMYK", cmyk, {}, 0xC0, 4, false, false, true},
      {"YCCK", cmyk, ycck, 0xC0, 4, false, false, true},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const base::Result<std::string> jpeg = EncodeJpeg(row.raster, 90, row.options);
    // An ASSERT leaves the whole test, so rows after a failing one do not run. It is used where
    // the next lines would otherwise read a missing value.
    ASSERT_TRUE(jpeg.has_value());
    const auto segments = JpegSegments(*jpeg);
    ASSERT_TRUE(segments.has_value());
    const testing::Segment* frame = FindSegment(*segments, row.frame);
    ASSERT_NE(frame, nullptr);
    // The frame payload starts with one byte of precision, two of height and two of width, which
    // puts the component count at index 5.
    EXPECT_EQ(frame->payload[5], row.components);
    // 0xE0 is APP0, where JFIF lives. Comparing presence with the flag also catches a segment that
    // should not be there, as when APP1 replaces it.
    EXPECT_EQ(FindSegment(*segments, 0xE0) != nullptr, row.jfif);
    const testing::Segment* app1 = FindSegment(*segments, 0xE1);
    EXPECT_EQ(app1 != nullptr, row.app1);
    if (app1 != nullptr) {
      EXPECT_EQ(app1->payload, row.options.app1);
    }
    // 0xEE is APP14, the Adobe segment. Four-component files need it so that a reader can tell
    // CMYK from YCCK.
    EXPECT_EQ(FindSegment(*segments, 0xEE) != nullptr, row.adobe);
  }
}

TEST(JpegCodec, PaletteRasterEncodesItsGreys) {
  // All pixels are index 1, grey 180. An encoder that wrote the indices themselves would give a
  // nearly black picture, far outside the tolerance of 2 below.
  Raster palette{32, 32, 1, std::vector<unsigned char>(32 * 32, 1), {10, 180}};
  const base::Result<std::string> jpeg = EncodeJpeg(palette, 90);
  ASSERT_TRUE(jpeg.has_value());
  const base::Result<Raster> back = DecodeJpeg(*jpeg);
  ASSERT_TRUE(back.has_value());
  ASSERT_EQ(back->components, 3);
  for (unsigned char value : back->pixels) EXPECT_NEAR(value, 180, 2);
}

TEST(JpegCodec, GrayscaleDecodesToGreyOrToTheQuantisersPalette) {
  // Each row runs through all 256 greys once, and 8 rows make exactly one row of blocks, so the
  // quantiser meets the full range.
  Raster ramp{256, 8, 1, {}, {}};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 256; ++x) ramp.pixels.push_back(static_cast<unsigned char>(x));
  }
  const std::string jpeg = EncodeJpeg(ramp, 95).value();
  const base::Result<Raster> plain = DecodeJpeg(jpeg);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->components, 1);
  EXPECT_TRUE(plain->palette.empty());

  DecodeOptions options;
  options.gray_palette_colors = 236;
  const base::Result<Raster> quantised = DecodeJpeg(jpeg, options);
  ASSERT_TRUE(quantised.has_value());
  EXPECT_EQ(quantised->components, 1);
  ASSERT_EQ(quantised->palette.size(), 236u);
  EXPECT_EQ(quantised->palette.front(), 0);
  // 236 greys spread evenly over 0..255 have 235 steps, so entry 78 is 78 * 255 / 235 = 84.6,
  // rounded to 85.
  EXPECT_EQ(quantised->palette[78], 85);
  EXPECT_EQ(quantised->palette.back(), 255);
  for (std::size_t i = 0; i < ramp.pixels.size(); ++i) {
    // This must stop the test before the index is used in the palette below, which has 236
    // entries.
    ASSERT_LT(quantised->pixels[i], 236);
    // The comparison is with the plain decode, not with the ramp, so JPEG loss cancels out.
    // Palette entries lie 1 or 2 apart; a tolerance of 3 leaves room for a quantiser that does not
    // pick the nearest one.
    EXPECT_NEAR(quantised->palette[quantised->pixels[i]], plain->pixels[i], 3);
  }
  // Colour pictures are not quantised.
  const base::Result<Raster> colour =
      DecodeJpeg(EncodeJpeg(SyntheticPhoto(16, 16, 1), 90).value(), options);
  ASSERT_TRUE(colour.has_value());
  EXPECT_EQ(colour->components, 3);
  EXPECT_TRUE(colour->palette.empty());
}

TEST(JpegCodec, CutShortFileStillDecodesWhole) {
  const std::string jpeg = EncodeJpeg(SyntheticPhoto(200, 200, 5), 90).value();
  // Three cuts: in the middle of the scan, just before the two-byte end marker, and soon after the
  // scan begins. The headers and tables of a baseline colour JPEG take 623 bytes, so 700 still
  // leaves a complete header. A cut inside the header would fail instead.
  for (const std::size_t keep : {jpeg.size() / 2, jpeg.size() - 2, std::size_t(700)}) {
    SCOPED_TRACE(keep);
    const base::Result<Raster> raster =
        DecodeJpeg(std::string_view(jpeg).substr(0, keep));
    ASSERT_TRUE(raster.has_value());
    EXPECT_EQ(raster->width, 200);
    EXPECT_EQ(raster->height, 200);
  }
  // Here the file is complete up to its end marker and the shortage is within the scans, a
  // different path through libjpeg from running out of bytes.
  const base::Result<Raster> short_scans = DecodeJpeg(ShortScans());
  ASSERT_TRUE(short_scans.has_value());
  EXPECT_EQ(short_scans->width, 800);
}

TEST(JpegCodec, CutShortFileFailsWhenAsked) {
  const std::string jpeg = EncodeJpeg(SyntheticPhoto(200, 200, 5), 90).value();
  EncodeOptions progressive;
  progressive.progressive = true;
  const std::string layered =
      EncodeJpeg(SyntheticPhoto(200, 200, 5), 90, progressive).value();
  DecodeOptions strict;
  strict.fail_when_truncated = true;
  struct Row {
    const char* name;
    std::string bytes;
  };
  // The first four rows run out of file, the last one out of scan data with the end marker in
  // place. libjpeg warns differently about the two, and strict decoding has to catch both.
  const Row kRows[] = {
      {"sequential, half", jpeg.substr(0, jpeg.size() / 2)},
      {"sequential, all but the end marker", jpeg.substr(0, jpeg.size() - 2)},
      {"progressive, in its last scan", layered.substr(0, layered.size() - 100)},
      {"progressive, in its first scan", layered.substr(0, 700)},
      {"scan data short, end marker present", ShortScans()},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const base::Result<Raster> raster = DecodeJpeg(row.bytes, strict);
    ASSERT_FALSE(raster.has_value());
    EXPECT_EQ(raster.error().code, base::ErrorCode::kDecode);
    // kDecode alone would also fit a broken header; the detail shows that the cut was what stopped
    // the decode.
    EXPECT_NE(raster.error().detail.find("truncated"), std::string::npos)
        << raster.error().detail;
  }
  // The uncut files pass under the same strict options, so the failures above come from the
  // missing data and not from the options.
  EXPECT_TRUE(DecodeJpeg(jpeg, strict).has_value());
  EXPECT_TRUE(DecodeJpeg(layered, strict).has_value());
}

TEST(JpegCodec, ScansPastTheLimitFail) {
  EncodeOptions progressive;
  progressive.progressive = true;
  const std::string jpeg = EncodeJpeg(SyntheticPhoto(64, 64, 2), 90, progressive).value();
  // libjpeg's simple progression writes 10 scans for a colour picture.
  const std::string at_limit = testing::RepeatLastScan(jpeg, kMaxJpegScans - 10);
  // With the 10 scans already there, 490 repeats make 500, the last count accepted, and 491 make
  // 501, the first refused.
  const std::string past_limit = testing::RepeatLastScan(jpeg, kMaxJpegScans - 9);
  EXPECT_TRUE(DecodeJpeg(at_limit).has_value());
  const base::Result<Raster> refused = DecodeJpeg(past_limit);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, base::ErrorCode::kDecode);
  EXPECT_NE(refused.error().detail.find("more than 500 scans"), std::string::npos)
      << refused.error().detail;
  DecodeOptions more;
  // The same bytes decode once the limit is raised, which shows that they are valid and that the
  // count alone refused them.
  more.max_scans = 1000;
  EXPECT_TRUE(DecodeJpeg(past_limit, more).has_value());
}

// A picture whose scans each carry a coefficient of their own, as a hostile server's
// may, is decoded up to the bound and refused past it.
TEST(JpegCodec, ManyScansOfSingleCoefficientsCountTowardsTheBound) {
  const Raster photo = SyntheticPhoto(64, 48, 3);
  // 499 scans stay below the default bound of 500, so this decodes; the limit of 498 below is the
  // nearest one that must refuse it.
  const std::string jpeg = EncodeManyScanJpeg(photo, 499).value();
  const base::Result<Raster> decoded = DecodeJpeg(jpeg);
  ASSERT_TRUE(decoded.has_value()) << decoded.error().detail;
  EXPECT_EQ(decoded->width, 64);
  EXPECT_EQ(decoded->height, 48);
  DecodeOptions fewer;
  fewer.max_scans = 498;
  EXPECT_FALSE(DecodeJpeg(jpeg, fewer).has_value());
  // A scan count the fixture encoder cannot provide comes back as an error, not as a file with
  // fewer scans than asked for.
  EXPECT_FALSE(EncodeManyScanJpeg(photo, 571).has_value());
}

// The scans are counted from the header, in the file's bytes, so a picture past the
// bound costs no decoding; what is not a scan of the picture counts for nothing.
TEST(JpegCodec, HeaderCountsTheScansInTheFile) {
  EncodeOptions progressive;
  progressive.progressive = true;
  const std::string jpeg = EncodeJpeg(SyntheticPhoto(64, 64, 2), 90, progressive).value();
  // An APP1 block holding 600 SOS markers, as a thumbnail with scans of its own would.
  std::string sos_markers;
  for (int i = 0; i < 600; ++i) sos_markers += "\xFF\xDA\x00\x02";
  EncodeOptions with_app1 = progressive;
  // The length 6 keeps the two zero bytes that end the Exif prefix.
  with_app1.app1 = std::string("Exif\0\0", 6) + sos_markers;
  const std::string past_limit = testing::RepeatLastScan(jpeg, kMaxJpegScans - 9);
  struct Row {
    const char* name;
    std::string bytes;
    bool read;
  };
  // A plain search for marker bytes would refuse the last three rows. They read because segments
  // are stepped over as a whole, counting ends at the end-of-image marker, and a baseline picture
  // has its single scan. substr(2) drops the second file's start marker, so its 501 scans follow
  // directly behind the first file's end.
  const Row kRows[] = {
      {"at the bound", testing::RepeatLastScan(jpeg, kMaxJpegScans - 10), true},
      {"one past the bound", past_limit, false},
      {"markers inside a segment",
       EncodeJpeg(SyntheticPhoto(64, 64, 2), 90, with_app1).value(), true},
      {"scans behind the end-of-image marker", jpeg + past_limit.substr(2), true},
      {"a baseline picture reads its one scan only",
       EncodeJpeg(SyntheticPhoto(64, 64, 2), 90).value() + past_limit.substr(2), true},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const base::Result<PictureHeader> header = ReadJpegHeader(row.bytes);
    EXPECT_EQ(header.has_value(), row.read);
    if (!row.read) {
      EXPECT_EQ(header.error().detail, "the JPEG has more than 500 scans");
    }
  }
}

// Each scan walks the whole picture: a flat progressive picture of 100 million pixels
// repeating its last scan took seconds a scan. Its scans times its pixels are bounded
// too, from the header; the picture's data here is that of a 64 x 64 one, its header
// claiming the size of each row.
TEST(JpegCodec, LargePicturesAreBoundedInScansTimesPixels) {
  EncodeOptions progressive;
  progressive.progressive = true;
  Raster flat{64, 64, 3, std::vector<unsigned char>(64 * 64 * 3, 128), {}};
  const std::string jpeg = EncodeJpeg(flat, 90, progressive).value();
  // Claims `side` x `side` pixels in its frame header.
  auto claiming = [](std::string bytes, int side) {
    // The same header offsets as in ShortScans; 10000 is 0x2710, written as 27 10. `bytes` is
    // taken by value, so each row patches a copy of its own.
    const std::size_t sof = bytes.find("\xFF\xC2");
    bytes[sof + 5] = bytes[sof + 7] = char(side >> 8);
    bytes[sof + 6] = bytes[sof + 8] = char(side & 0xFF);
    return bytes;
  };
  struct Row {
    const char* name;
    int side;
    int scans;  // libjpeg's 10 and the repeated last one
    bool read;
  };
  // The bound is a product: 100 million pixels times 32 scans and 25 million times 128 both come
  // to 3.2 billion, and one more scan passes it. The 64 x 64 picture with 490 scans has about 2
  // million, so there the plain limit of 500 scans is the one that counts.
  const Row kRows[] = {
      {"100 million pixels, 32 scans", 10000, 32, true},
      {"100 million pixels, 33 scans", 10000, 33, false},
      {"100 million pixels, 490 scans", 10000, 490, false},
      {"25 million pixels, 128 scans", 5000, 128, true},
      {"25 million pixels, 129 scans", 5000, 129, false},
      {"a small picture, 490 scans", 64, 490, true},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // Reading the header is enough, and it has to be: the scans hold far too little data for the
    // size claimed.
    const base::Result<PictureHeader> header =
        ReadJpegHeader(claiming(testing::RepeatLastScan(jpeg, row.scans - 10), row.side));
    // An ASSERT, because the error is read below and exists only if the header was refused.
    ASSERT_EQ(header.has_value(), row.read);
    if (!row.read) {
      EXPECT_EQ(header.error().code, base::ErrorCode::kDecode);
      // The message gives the limit worked out for this size, the bound divided by the pixels, and
      // not the general 500.
      EXPECT_EQ(header.error().detail,
                "the JPEG has more than " + std::to_string(row.side == 10000 ? 32 : 128) +
                    " scans, as many as a picture of its size may have");
    }
  }
  // The decode and the coefficients stop there as the header does.
  DecodeOptions bounded;
  // Room for exactly 20 scans of this picture: its own 10 and 11 repeats make 21 and fail, while
  // 10 repeats make 20 and decode.
  bounded.max_scan_pixels = 64 * 64 * 20;
  const std::string many = testing::RepeatLastScan(jpeg, 11);
  EXPECT_FALSE(DecodeJpeg(many, bounded).has_value());
  EXPECT_FALSE(ReadJpegCoefficients(many, bounded).has_value());
  EXPECT_TRUE(DecodeJpeg(testing::RepeatLastScan(jpeg, 10), bounded).has_value());
}

TEST(JpegCodec, HeaderTellsTheSizeAndTheDecodeMemory) {
  const Raster photo = SyntheticPhoto(800, 600, 4);
  EncodeOptions progressive;
  progressive.progressive = true;
  // Both files hold the same photo, so subtracting their figures cancels the raster's share and
  // leaves the coefficient buffer, which only the progressive one needs.
  const base::Result<PictureHeader> baseline =
      ReadJpegHeader(EncodeJpeg(photo, 90).value());
  const base::Result<PictureHeader> layered =
      ReadJpegHeader(EncodeJpeg(photo, 90, progressive).value());
  ASSERT_TRUE(baseline.has_value());
  ASSERT_TRUE(layered.has_value());
  EXPECT_EQ(baseline->width, 800);
  EXPECT_EQ(baseline->height, 600);
  EXPECT_GE(baseline->decode_bytes, 800u * 600 * 3) << "at least the RGB raster";
  // The progressive one adds its coefficients, 128 bytes per 8 x 8 block: 100 x 76
  // blocks of luma (75 rounded up to the 2-row sampling) and 50 x 38 of each chroma.
  EXPECT_EQ(layered->decode_bytes - baseline->decode_bytes,
            (100u * 76 + 2 * 50 * 38) * 128);
  EXPECT_EQ(ReadJpegHeader("not a jpeg").error().code, base::ErrorCode::kDecode);
}

TEST(JpegCodec, DecodeFailures) {
  const std::string jpeg = EncodeJpeg(SyntheticPhoto(16, 16, 1), 90).value();
  std::string huge = jpeg;
  // FF C0 is the baseline frame marker, SOF0; the fields behind it are laid out as in a
  // progressive frame.
  const std::size_t sof = huge.find("\xFF\xC0");
  // Only the high bytes change. The low ones keep the 16 of the real size, so each side reads
  // 0xFF10, still under the 65500 libjpeg accepts: the picture is refused for its pixels, not its
  // sides. Their product is more than a signed 32-bit integer holds.
  huge[sof + 5] = huge[sof + 7] = char(0xFF);  // 65297 x 65297
  struct Row {
    const char* name;
    std::string bytes;
    base::ErrorCode code;
  };
  // 100 bytes end among the quantisation tables, before the frame header, so no size is known at
  // that point.
  const Row kRows[] = {
      {"empty", "", base::ErrorCode::kDecode},
      {"text", "hello, world", base::ErrorCode::kDecode},
      {"only the start marker", "\xFF\xD8", base::ErrorCode::kDecode},
      {"header cut off", jpeg.substr(0, 100), base::ErrorCode::kDecode},
      {"past the pixel bound", huge, base::ErrorCode::kTooLarge},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const base::Result<Raster> raster = DecodeJpeg(row.bytes);
    ASSERT_FALSE(raster.has_value());
    EXPECT_EQ(raster.error().code, row.code) << raster.error().detail;
  }
}

// The fixtures carry libjpeg's Adobe segment, so their inks read inverted, as
// Photoshop's do: 255 is no ink.
TEST(JpegCodec, CmykAndYcckDecodeAsRgb) {
  EncodeOptions ycck;
  ycck.ycck = true;
  struct Row {
    const char* name;
    std::array<unsigned char, 4> inks;  // C, M, Y, K as stored
    std::array<int, 3> want;            // R, G, B
  };
  // With inverted inks each channel is its ink times K over 255. In the last row red is 255 * 128
  // / 255 = 128, green is 0 * 128 / 255 = 0, and blue is 128 like red.
  const Row kRows[] = {
      {"no ink: white", {255, 255, 255, 255}, {255, 255, 255}},
      {"full cyan", {0, 255, 255, 255}, {0, 255, 255}},
      {"full black", {255, 255, 255, 0}, {0, 0, 0}},
      {"half black over magenta", {255, 0, 255, 128}, {128, 0, 128}},
  };
  // YCCK is just another way of storing the same inks, so both passes expect the same colours.
  for (const bool as_ycck : {false, true}) {
    for (const Row& row : kRows) {
      SCOPED_TRACE(std::string(row.name) + (as_ycck ? ", YCCK" : ", CMYK"));
      Raster cmyk{16, 16, 4, {}, {}};
      for (int i = 0; i < 16 * 16; ++i)
        cmyk.pixels.insert(cmyk.pixels.end(), row.inks.begin(), row.inks.end());
      const std::string jpeg =
          EncodeJpeg(cmyk, 95, as_ycck ? ycck : EncodeOptions{}).value();
      const base::Result<Raster> raster = DecodeJpeg(jpeg);
      ASSERT_TRUE(raster.has_value()) << raster.error().detail;
      ASSERT_EQ(raster->components, 3);
      ASSERT_EQ(raster->pixels.size(), 16u * 16u * 3u);
      // Reads the pixel at column 8 of row 8. The picture is one flat colour, so its position does
      // not matter; the tolerance covers rounding in the colour conversions.
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(raster->pixels[8 * 16 * 3 + 8 * 3 + c], row.want[c], 4);
      // The decoded inks take 16 * 16 * 4 = 1024 bytes, where the RGB result has 768. The whole
      // sum is 1024 + 4096 + 4194304 = 4199424, the same for CMYK and YCCK.
      EXPECT_EQ(ReadJpegHeader(jpeg).value().decode_bytes,
                std::uint64_t{16 * 16 * 4} + 16 * 64 * 4 + (4u << 20))
          << "the budget counts the four decoded inks";
    }
  }
}

TEST(JpegCodec, EncodeRejectsInconsistentRasters) {
  struct Row {
    const char* name;
    Raster raster;
    int quality;
  };
  // Each row breaks one rule and keeps the others: 47 bytes are one short of 4 * 4 * 3, while the
  // 32 bytes for two components and the 48 beside a palette are the right amounts, so size cannot
  // be the reason there. Qualities 0 and 101 are the nearest values outside 1..100.
  const Row kRows[] = {
      {"empty", Raster{}, 90},
      {"pixels missing", Raster{4, 4, 3, std::vector<unsigned char>(47), {}}, 90},
      {"two components", Raster{4, 4, 2, std::vector<unsigned char>(32), {}}, 90},
      {"palette with colour", Raster{4, 4, 3, std::vector<unsigned char>(48), {1}}, 90},
      {"quality 0", Raster{4, 4, 3, std::vector<unsigned char>(48), {}}, 0},
      {"quality 101", Raster{4, 4, 3, std::vector<unsigned char>(48), {}}, 101},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const base::Result<std::string> jpeg = EncodeJpeg(row.raster, row.quality);
    ASSERT_FALSE(jpeg.has_value());
    // kInvalidArgument, not kDecode: the raster must be refused by the checks on the arguments and
    // not by an error from libjpeg.
    EXPECT_EQ(jpeg.error().code, base::ErrorCode::kInvalidArgument);
  }
}

}  // namespace
}  // namespace imaging
