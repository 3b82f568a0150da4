/*
 * Checks format sniffing, header reading, decoding and white compositing on pictures encoded in
 * memory. Small helpers produce valid files, and others patch the size fields of such a file so
 * that it declares far more pixels than it holds. Most tests are tables whose rows run through the
 * same calls, with the row's name traced into any failure. Lossless results are compared exactly,
 * lossy ones within a tolerance and away from the edges between colour bands.
 */
#include "imaging/decode_picture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/fixture_encoders.h"
#include "imaging/jpeg_codec.h"
#include "imaging/picture_fixtures_for_test.h"

namespace imaging {
namespace {

using testing::Bands;
using testing::kAlphaBands;
using testing::RgbBands;

// This and the next three helpers unwrap the encoder's result, so that a table row can build its
// bytes inline.
std::string Png(const Raster& raster) { return EncodePng(raster).value(); }
std::string Gif(const std::vector<Raster>& frames) { return EncodeGif(frames).value(); }
std::string Webp(const std::vector<Raster>& frames, bool lossless) {
  WebpEncoding encoding;
  encoding.lossless = lossless;
  return EncodeWebp(frames, encoding).value();
}
std::string Avif(const Raster& raster) { return EncodeAvif(raster, 90).value(); }

// The largest difference of any sample.
int MaxDifference(const Raster& a, const Raster& b) {
  // Only the length common to both is compared, so a size mismatch does not show here; the caller
  // asserts the size first. Samples are widened to int because the difference can be negative.
  int most = 0;
  for (std::size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) {
    most = std::max(most, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
  }
  return most;
}

// The standard CRC-32 of PNG chunks, so a test can change a chunk and keep it valid.
unsigned Crc32(std::string_view bytes) {
  // One bit is handled per inner step. 0u - (crc & 1u) is all ones when the low bit is set and
  // zero otherwise, so the polynomial is mixed in without a branch.
  unsigned crc = 0xFFFFFFFFu;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Overwrites four existing bytes, the most significant first: 20000 is 0x4E20 and is stored as 00
// 00 4E 20. The string must already reach at + 3.
void PutBigEndian(std::string& bytes, std::size_t at, unsigned value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = char(value >> (24 - 8 * i));
}

// A PNG whose IHDR declares width x height, its CRC made right again.
std::string PngDeclaring(unsigned width, unsigned height) {
  std::string png = Png(RgbBands(4, 4, kAlphaBands));
  // The 8-byte signature, the chunk length and the chunk type put the width at 16 and the height
  // at 20. The CRC follows the 13 data bytes, at 29, and covers type and data, 17 bytes from
  // offset 12. It has to be computed after both sizes are written, or the file would fail for its
  // CRC rather than its size.
  PutBigEndian(png, 16, width);
  PutBigEndian(png, 20, height);
  PutBigEndian(png, 29, Crc32(std::string_view(png).substr(12, 17)));
  return png;
}

// A GIF whose logical screen (little-endian) declares width x height.
std::string GifDeclaring(int width, int height) {
  std::string gif = Gif({Bands(4, 4, kAlphaBands)});
  // The screen size follows the 6-byte signature, low byte first: 20000 becomes 20 4E. Two bytes
  // per side limit the values to 65535.
  gif[6] = char(width & 0xFF);
  gif[7] = char(width >> 8);
  gif[8] = char(height & 0xFF);
  gif[9] = char(height >> 8);
  return gif;
}

// A lossless WebP whose VP8L header declares 16384 x 16384 (its 14-bit maximum).
std::string WebpDeclaringMaximum() {
  std::string webp = Webp({Bands(4, 4, kAlphaBands)}, true);
  // From the chunk's tag, 4 bytes of tag, 4 of chunk size and the signature byte lead to the
  // packed sizes at + 9.
  const std::size_t vp8l = webp.find("VP8L");
  // Signature byte 0x2F, then width - 1 and height - 1 in 14 bits each, little-endian.
  const std::size_t at = vp8l + 9;
  // The two sizes fill the low 28 bits. The top four bits share the last byte with them and are
  // carried over from the encoded file, so only the declared size changes.
  const unsigned bits = 0x3FFFu | (0x3FFFu << 14) |
                        (unsigned(static_cast<unsigned char>(webp[at + 3])) >> 4 << 28);
  for (int i = 0; i < 4; ++i) webp[at + i] = char(bits >> (8 * i));
  return webp;
}

// An AVIF whose image spatial extent property declares width x height.
std::string AvifDeclaring(unsigned width, unsigned height) {
  std::string avif = Avif(RgbBands(16, 16, testing::kAlphaBandsOverWhite));
  // The property's type is followed by 4 bytes of version and flags, which puts the width 8 bytes
  // and the height 12 bytes after the start of the tag.
  const std::size_t ispe = avif.find("ispe");
  PutBigEndian(avif, ispe + 8, width);
  PutBigEndian(avif, ispe + 12, height);
  return avif;
}

// Real encoder output and bare signatures must both be recognised, since sniffing looks at leading
// bytes and does not validate the rest. The unknown inputs check that the detail describes what
// was received.
TEST(SniffPictureFormat, Cases) {
  const std::string jpeg = EncodeJpeg(RgbBands(8, 8, kAlphaBands), 90).value();
  struct Row {
    const char* name;
    std::string bytes;
    bool known;
    PictureFormat format;
    const char* detail;  // part of Error::detail when not known
  };
  // The gzip and HEIC rows pass an explicit length because their bytes contain NULs, where a
  // string built from a plain literal would end. The HEIC one even starts with a NUL.
  const Row kRows[] = {
      {"JPEG", jpeg, true, PictureFormat::kJpeg, ""},
      {"JPEG start marker alone", "\xFF\xD8", true, PictureFormat::kJpeg, ""},
      {"PNG", Png(Bands(4, 4, kAlphaBands)), true, PictureFormat::kPng, ""},
      {"GIF89a", Gif({Bands(4, 4, kAlphaBands)}), true, PictureFormat::kGif, ""},
      {"GIF87a", "GIF87a\x04\0\x04\0", true, PictureFormat::kGif, ""},
      {"WebP", Webp({Bands(4, 4, kAlphaBands)}, true), true, PictureFormat::kWebp, ""},
      {"AVIF", Avif(RgbBands(8, 8, kAlphaBands)), true, PictureFormat::kAvif, ""},
      {"empty", "", false, {}, "empty data"},
      {"HTML", "<!DOCTYPE html><html><body>404</body></html>", false, {}, "HTML page"},
      {"HTML after a BOM and blanks", "\xEF\xBB\xBF\r\n  <html>", false, {}, "HTML page"},
      {"gzip", std::string("\x1F\x8B\x08\0\0\0\0\0", 8), false, {}, "gzip"},
      {"RIFF but WAVE", "RIFF\x10\0\0\0WAVEfmt ", false, {}, "starts 52 49 46 46"},
      {"HEIC file type",
       std::string("\0\0\0\x18"
                   "ftypheic\0\0\0\0mif1heic",
                   24),
       false,
       {},
       "not a picture format"},
      {"text", "hello", false, {}, "starts 68 65 6C 6C 6F)"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const base::Result<PictureFormat> format = SniffPictureFormat(row.bytes);
    // An assertion, not an expectation: the branches below read either the value or the error, and
    // the wrong one would be meaningless.
    ASSERT_EQ(format.has_value(), row.known);
    if (row.known) {
      EXPECT_EQ(*format, row.format);
    } else {
      EXPECT_EQ(format.error().code, base::ErrorCode::kDecode);
      EXPECT_NE(format.error().detail.find(row.detail), std::string::npos)
          << format.error().detail;
    }
  }
}

// Takes each file along the path a caller would: sniff, read the header, decode. Whatever the
// source had, alpha, grey or several frames, the result must be a 16 x 16 RGB raster.
TEST(DecodePicture, EveryFormatComesOutRgbOverWhite) {
  // 16 x 16 so that the lossy encoders' chroma blocks stay within one band.
  const Raster bands = Bands(16, 16, kAlphaBands);
  const Raster over_white = RgbBands(16, 16, testing::kAlphaBandsOverWhite);
  // GIF pixels are either opaque or transparent, so partial alpha is lost in encoding and the GIF
  // row needs expected colours of its own.
  const Raster gif_over_white = RgbBands(16, 16, testing::kAlphaBandsAsGifOverWhite);
  // Serves as the second frame of the animations: a decoder that returned the last frame would
  // give black and fail the comparison.
  const Raster black = Bands(16, 16, {{0, 0, 0, 255}});
  // One component at 16 x 16 makes 256 samples. The decoded picture must repeat the 77 in all
  // three channels.
  Raster grey{16, 16, 1, std::vector<unsigned char>(256, 77), {}};
  struct Row {
    const char* name;
    std::string bytes;
    PictureFormat format;
    // The grey row binds this to a temporary. Brace-initialising the aggregate extends the
    // temporary's life to that of kRows; a constructor taking the reference would leave it
    // dangling.
    const Raster& want;
    int tolerance;  // 0 for lossless formats
  };
  const Row kRows[] = {
      {"PNG with alpha", Png(bands), PictureFormat::kPng, over_white, 0},
      {"grey PNG", Png(grey), PictureFormat::kPng, RgbBands(16, 16, {{77, 77, 77, 255}}),
       0},
      {"RGB PNG", Png(over_white), PictureFormat::kPng, over_white, 0},
      {"two-frame GIF: the first frame",
       Gif({Bands(16, 16, testing::kAlphaBandsAsGif), black}), PictureFormat::kGif,
       gif_over_white, 0},
      {"lossless WebP", Webp({bands}, true), PictureFormat::kWebp, over_white, 0},
      {"lossy WebP", Webp({bands}, false), PictureFormat::kWebp, over_white, 40},
      {"animated WebP: the first frame", Webp({bands, black}, true), PictureFormat::kWebp,
       over_white, 0},
      {"AVIF", Avif(bands), PictureFormat::kAvif, over_white, 40},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(SniffPictureFormat(row.bytes).value(), row.format);
    const base::Result<PictureHeader> header = ReadPictureHeader(row.bytes, row.format);
    ASSERT_TRUE(header.has_value()) << header.error().detail;
    EXPECT_EQ(header->width, 16);
    EXPECT_EQ(header->height, 16);
    // 16 x 16 pixels of four bytes are 1024. The estimate may be higher, as a codec can need
    // working memory besides the raster.
    EXPECT_GE(header->decode_bytes, 16u * 16 * 4) << "at least the RGBA raster";
    const base::Result<Raster> raster = DecodePicture(row.bytes, row.format);
    ASSERT_TRUE(raster.has_value()) << raster.error().detail;
    EXPECT_EQ(raster->width, 16);
    EXPECT_EQ(raster->height, 16);
    // Components and size are asserted because the row slices below index into the buffer on the
    // strength of them.
    ASSERT_EQ(raster->components, 3);
    ASSERT_EQ(raster->pixels.size(), 16u * 16 * 3);
    if (row.tolerance == 0) {
      EXPECT_EQ(raster->pixels, row.want.pixels);
    } else {
      // Lossy encoders ring at the bands' edges; their middle rows keep the colour.
      for (const int y : {1, 2, 5, 6, 9, 10, 13, 14}) {
        SCOPED_TRACE(y);
        // A row is 48 bytes, so y = 5 covers bytes 240 to 287. Each slice is wrapped as a raster
        // one row high, which lets MaxDifference serve for a single row.
        const std::size_t row_bytes = 16 * 3;
        const Raster got{16,
                         1,
                         3,
                         {raster->pixels.begin() + y * row_bytes,
                          raster->pixels.begin() + (y + 1) * row_bytes},
                         {}};
        const Raster want{16,
                          1,
                          3,
                          {row.want.pixels.begin() + y * row_bytes,
                           row.want.pixels.begin() + (y + 1) * row_bytes},
                          {}};
        EXPECT_LE(MaxDifference(got, want), row.tolerance);
      }
    }
  }
}

// Moves a frame partly off its declared screen by patching the encoded file, then checks both the
// widened canvas and where the pixels land.
TEST(DecodePicture, GifFramePlacedOnItsCanvas) {
  std::string gif = Gif({Bands(4, 4, {{10, 20, 30, 255}})});
  // The image descriptor: 0x2C, then left and top, little-endian.
  const std::size_t descriptor = gif.find('\x2C', 13);
  ASSERT_NE(descriptor, std::string::npos);
  // Offsets + 1 and + 3 are the low bytes of left and top. With left at 2, the frame spans columns
  // 2 to 5, hence the expected width of 6.
  gif[descriptor + 1] = 2;  // left 2: the 4-wide frame reaches past the 4-wide screen
  gif[descriptor + 3] = 0;
  const base::Result<Raster> raster = DecodePicture(gif, PictureFormat::kGif);
  ASSERT_TRUE(raster.has_value()) << raster.error().detail;
  ASSERT_EQ(raster->width, 6) << "the canvas widens to hold the frame";
  ASSERT_EQ(raster->height, 4);
  for (int x = 0; x < 6; ++x) {
    SCOPED_TRACE(x);
    // There is no row term, so this looks at the top row only.
    const unsigned char* p = &raster->pixels[std::size_t(x) * 3];
    if (x < 2) {
      // A sample is at most 255, so the sum reaches 765 only if all three channels are white.
      EXPECT_EQ(p[0] + p[1] + p[2], 3 * 255) << "outside the frame: white";
    } else {
      EXPECT_EQ(p[0], 10);
      EXPECT_EQ(p[2], 30);
    }
  }
}

// Each damaged or oversized file must fail with the right code and a detail that names its format.
// The pictures are 64 x 64, larger than elsewhere, to leave pixel data to cut into.
TEST(DecodePicture, Failures) {
  const std::string png = Png(Bands(64, 64, kAlphaBands));
  std::string bad_crc = png;
  // The chunk's data begins 4 bytes after the start of its tag, and the first two are the zlib
  // header, so this flips a bit in the compressed stream itself. The stored CRC is left alone and
  // no longer matches.
  bad_crc[bad_crc.find("IDAT") + 6] ^= 0x40;
  const std::string gif = Gif({Bands(64, 64, testing::kAlphaBandsAsGif)});
  const std::string webp = Webp({Bands(64, 64, kAlphaBands)}, false);
  const std::string avif = Avif(Bands(64, 64, kAlphaBands));
  struct Row {
    const char* name;
    std::string bytes;
    PictureFormat format;
    base::ErrorCode code;
  };
  using base::ErrorCode;
  // Twenty bytes of PNG end right after the width, before the height. The GIF without a frame
  // keeps 13 header bytes and room for 256 three-byte colours, then ends with the trailer ';'. The
  // oversized files declare 400 million pixels, or about 268 million for WebP, while holding
  // almost none.
  const Row kRows[] = {
      {"PNG cut in its pixels", png.substr(0, png.size() / 2), PictureFormat::kPng,
       ErrorCode::kDecode},
      {"PNG cut in its header", png.substr(0, 20), PictureFormat::kPng,
       ErrorCode::kDecode},
      {"PNG with a bad pixel CRC", bad_crc, PictureFormat::kPng, ErrorCode::kDecode},
      {"PNG declaring 20000 x 20000", PngDeclaring(20000, 20000), PictureFormat::kPng,
       ErrorCode::kTooLarge},
      {"GIF cut in its frame", gif.substr(0, gif.size() / 2), PictureFormat::kGif,
       ErrorCode::kDecode},
      {"GIF without a frame", gif.substr(0, 13 + 3 * 256) + ";", PictureFormat::kGif,
       ErrorCode::kDecode},
      {"GIF declaring 20000 x 20000", GifDeclaring(20000, 20000), PictureFormat::kGif,
       ErrorCode::kTooLarge},
      {"WebP cut short", webp.substr(0, webp.size() / 2), PictureFormat::kWebp,
       ErrorCode::kDecode},
      {"WebP declaring 16384 x 16384", WebpDeclaringMaximum(), PictureFormat::kWebp,
       ErrorCode::kTooLarge},
      {"AVIF cut short", avif.substr(0, avif.size() * 3 / 4), PictureFormat::kAvif,
       ErrorCode::kDecode},
      {"AVIF declaring 20000 x 20000", AvifDeclaring(20000, 20000), PictureFormat::kAvif,
       ErrorCode::kTooLarge},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const base::Result<Raster> raster = DecodePicture(row.bytes, row.format);
    ASSERT_FALSE(raster.has_value());
    EXPECT_EQ(raster.error().code, row.code) << raster.error().detail;
    EXPECT_NE(raster.error().detail.find(FormatName(row.format)), std::string::npos)
        << "the detail names the format: " << raster.error().detail;
    // An oversized picture has to be refused by the header reader as well, so that a caller learns
    // of it before any decoding is attempted.
    if (row.code == ErrorCode::kTooLarge) {
      const base::Result<PictureHeader> header = ReadPictureHeader(row.bytes, row.format);
      ASSERT_FALSE(header.has_value()) << "refused from the header alone";
      EXPECT_EQ(header.error().code, ErrorCode::kTooLarge);
    }
  }
}

// Pins the bound as inclusive for both entry points: a picture of 256 pixels is refused at 255 and
// decoded at 256.
TEST(DecodePicture, PixelBoundIsTheCallersToLower) {
  PictureDecodeOptions options;
  options.max_pixels = 16 * 16 - 1;
  const Raster bands = Bands(16, 16, kAlphaBands);
  struct Row {
    const char* name;
    std::string bytes;
    PictureFormat format;
  };
  const Row kRows[] = {
      {"JPEG", EncodeJpeg(RgbBands(16, 16, kAlphaBands), 90).value(),
       PictureFormat::kJpeg},
      {"PNG", Png(bands), PictureFormat::kPng},
      {"GIF", Gif({bands}), PictureFormat::kGif},
      {"WebP", Webp({bands}, true), PictureFormat::kWebp},
      {"AVIF", Avif(bands), PictureFormat::kAvif},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ReadPictureHeader(row.bytes, row.format, options).error().code,
              base::ErrorCode::kTooLarge);
    EXPECT_EQ(DecodePicture(row.bytes, row.format, options).error().code,
              base::ErrorCode::kTooLarge);
    // The options object is shared by all rows, so the bound is raised for the successful decode
    // and lowered again afterwards; otherwise the next row's refusals would not happen.
    options.max_pixels = 16 * 16;
    EXPECT_TRUE(DecodePicture(row.bytes, row.format, options).has_value());
    options.max_pixels = 16 * 16 - 1;
  }
}

TEST(CompositeOverWhite, BlendsByAlphaAndLeavesOtherRastersAlone) {
  // The four pixels are fully transparent, opaque black, alpha 51 and alpha 254: both ends of the
  // range, an exact blend and one that needs rounding.
  Raster rgba{4, 1, 4, {0, 0, 0, 0, 0, 0, 0, 255, 200, 100, 0, 51, 10, 20, 30, 254}, {}};
  CompositeOverWhite(rgba);
  EXPECT_EQ(rgba.components, 3);
  // 255 - 51 = 204 of white: 200 * 51 / 255 + 204 = 244, 100 * 51 / 255 + 204 = 224.
  const std::vector<unsigned char> want = {255, 255, 255, 0,  0,  0,
                                           244, 224, 204, 11, 21, 31};
  // The last pixel shows the rounding: 20 at alpha 254 gives 5335 / 255, about 20.9, and so 21.
  // Comparing whole vectors also proves that the buffer shrank from 16 to 12 samples.
  EXPECT_EQ(rgba.pixels, want);
  Raster rgb{1, 1, 3, {1, 2, 3}, {}};
  CompositeOverWhite(rgb);
  // A raster without a fourth component has no alpha to blend, so its samples must come back
  // untouched.
  EXPECT_EQ(rgb.pixels, (std::vector<unsigned char>{1, 2, 3}));
}

}  // namespace
}  // namespace imaging
