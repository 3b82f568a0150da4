// imaging/jpeg_codec.h: JPEG bytes to a raster and back, in memory, through
// libjpeg-turbo. The stamper uses it, and tests and benchmarks make their fixture
// pictures with it. Every call owns its libjpeg objects and releases them on every
// path; any thread may call, several at once.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "imaging/raster.h"

namespace imaging {

// libjpeg-turbo's own tools stop a progressive picture after this many scans: each
// scan walks the whole picture, so a small file repeating one scan thousands of times
// would take tens of seconds.
inline constexpr int kMaxJpegScans = 500;
// The same for large pictures: a picture's scans times its pixels stay within 32 scans
// of the largest picture decoded, about a second of decoding, where ordinary
// progressive files have about ten.
inline constexpr std::uint64_t kMaxJpegScanPixels = 32 * kMaxPicturePixels;

// The widest and highest picture libjpeg writes (JPEG_MAX_DIMENSION).
inline constexpr int kMaxJpegSide = 65500;

struct EncodeOptions {
  bool progressive = false;
  // When not empty, written as one APP1 segment (e.g. "Exif\0\0" and a TIFF block)
  // in place of the JFIF header, the way cameras write their files.
  std::string app1;
  // A 4-component raster is stored as Adobe CMYK, or as YCCK when this is set.
  bool ycck = false;
  // The luma plane's sampling factors (1 or 2 each) over chroma's 1 x 1: 2 x 2 is
  // 4:2:0, 2 x 1 4:2:2, 1 x 1 4:4:4.
  int luma_h = 2;
  int luma_v = 2;
  // When not 0, a restart marker behind every this many rows of MCUs.
  int restart_rows = 0;
};

// `raster` as a JPEG at `quality` (1..100) after jpeg_set_defaults and
// jpeg_set_quality(quality, force_baseline = TRUE): JFIF, the options' sampling (by
// default 2x2 chroma subsampling), standard Huffman tables, no other marker. A
// 3-component raster and a palette raster give three components, a plain 1-component
// raster a grayscale JPEG. Fails with kInvalidArgument on an empty or inconsistent
// raster, kDecode on a libjpeg error.
base::Result<std::string> EncodeJpeg(const Raster& raster, int quality,
                                     const EncodeOptions& options = {});

struct DecodeOptions {
  // When not 0, a grayscale JPEG goes through libjpeg's colour quantiser with this
  // many colours (2..256): the result carries the quantiser's greys as its palette.
  int gray_palette_colors = 0;
  // Pictures with more pixels are refused from their header (kTooLarge).
  std::uint64_t max_pixels = kMaxPicturePixels;
  // Pictures of several scans with more than this fail (kDecode) from their header:
  // the scans are counted in the file's bytes before any is decoded.
  int max_scans = kMaxJpegScans;
  // ... and so do those whose scans times pixels pass this (the bound on scans is then
  // this over the pixels, at least 1).
  std::uint64_t max_scan_pixels = kMaxJpegScanPixels;
  // When set, data that ends before the picture does fails with kDecode at once:
  // libjpeg's premature-end warnings, for the file ("Premature end of JPEG file",
  // a missing end-of-image marker included) or for a scan's data ("premature end of
  // data segment"). Otherwise the picture decodes with its missing part filled as
  // libjpeg fills it (mid-grey).
  bool fail_when_truncated = false;
};

// The size in the JPEG's header, and the memory DecodeJpeg will hold for it: the
// raster, and for a progressive or multi-scan picture libjpeg's coefficient buffer of
// 128 bytes per 8 x 8 block of each component. Fails like DecodeJpeg's header stage.
base::Result<PictureHeader> ReadJpegHeader(std::string_view bytes,
                                           const DecodeOptions& options = {});

// The picture in `bytes` at full size with libjpeg's default decompression
// parameters: RGB for colour JPEGs (CMYK and YCCK ones converted without their colour
// profile, Adobe's inverted inks recognised by its APP14 segment), grey (or palette,
// see DecodeOptions) for grayscale ones. libjpeg's warnings are ignored unless
// `fail_when_truncated` asks otherwise, so a file cut short decodes, its missing part
// filled as libjpeg fills it. Fails with kDecode when libjpeg rejects the data (empty,
// not a JPEG, a broken header, a fatal error in the scans, more than max_scans scans,
// truncated when asked), kTooLarge past max_pixels. Error::detail says which.
base::Result<Raster> DecodeJpeg(std::string_view bytes,
                                const DecodeOptions& options = {});

// The Huffman tables a JPEG is written with.
enum class HuffmanTables {
  // The standard ones for a source that had them, else tables made for the picture
  // (a second pass over its coefficients): the picture stays about as large as it came.
  kLikeTheSource,
  kStandard,
  kMadeForThePicture,
};

// A JPEG's quantised DCT coefficients, read without decoding them to pixels, so that
// a few blocks can be changed and the picture written again with every other block
// exactly as it came. libjpeg's own buffers hold them, until this object ends. One
// thread at a time.
class JpegCoefficients {
 public:
  struct Plane {
    int h_samp = 1;  // sampling factors, 1 or 2; a grey picture's plane has 1 x 1
    int v_samp = 1;
    int width_in_blocks = 0;  // the blocks the picture's pixels fall in
    int height_in_blocks = 0;
    std::array<std::uint16_t, 64> quant{};  // in natural order, row by row
    // Row r's blocks, 64 coefficients each in natural order, block c at rows[r] + 64 * c.
    // Rows and blocks up to the next multiples of the sampling factors exist too.
    std::vector<std::int16_t*> rows;
    std::int16_t* Block(int row, int column) const {
      return rows[std::size_t(row)] + 64 * std::size_t(column);
    }
  };

  JpegCoefficients(JpegCoefficients&& other) noexcept;
  JpegCoefficients& operator=(JpegCoefficients&& other) noexcept;
  ~JpegCoefficients();

  int width() const { return width_; }
  int height() const { return height_; }
  // Y, Cb and Cr, the luma plane's sampling at least the chroma planes' (1 x 1); or
  // one grey plane.
  std::vector<Plane>& planes() { return planes_; }
  const std::vector<Plane>& planes() const { return planes_; }

 private:
  friend base::Result<JpegCoefficients> ReadJpegCoefficients(
      std::string_view bytes, const DecodeOptions& options);
  friend base::Result<std::string> WriteJpegCoefficients(
      const JpegCoefficients& coefficients, HuffmanTables tables);
  struct Source;
  explicit JpegCoefficients(std::unique_ptr<Source> source);

  std::unique_ptr<Source> source_;
  int width_ = 0;
  int height_ = 0;
  std::vector<Plane> planes_;
};

// The coefficients of the JPEG in `bytes`, which need not outlive the call. Fails as
// DecodeJpeg fails (kDecode, kTooLarge; DecodeOptions::gray_palette_colors is
// ignored), and with kUnsupported for what WriteJpegCoefficients cannot keep: a colour
// space other than YCbCr and grey (CMYK, YCCK, RGB), arithmetic coding, samples of
// more than 8 bits, sampling other than 1 or 2 for luma over 1 x 1 for chroma.
base::Result<JpegCoefficients> ReadJpegCoefficients(std::string_view bytes,
                                                    const DecodeOptions& options = {});

// `coefficients` as a baseline JFIF JPEG with their quantisation tables and sampling,
// no other marker, and `tables`; a progressive source counts as one with tables of its
// own. A grey picture comes out with three components: its plane as the luma of a
// 2x2-sampled picture whose chroma is neutral (under libjpeg's chroma table for quality
// 90). Fails with kDecode on a libjpeg error.
base::Result<std::string> WriteJpegCoefficients(
    const JpegCoefficients& coefficients,
    HuffmanTables tables = HuffmanTables::kLikeTheSource);

}  // namespace imaging
