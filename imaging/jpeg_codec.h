// imaging/jpeg_codec.h: JPEG bytes to a raster and back, in memory, through
// libjpeg-turbo. The stamper uses it, and tests and benchmarks make their fixture
// pictures with it. Every call owns its libjpeg objects and releases them on every
// path; any thread may call, several at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace imaging {

// A picture in memory, rows top to bottom, no padding: width * height * components
// bytes. Components is 1 (grey) or 3 (R, G, B); 4 (C, M, Y, K) only as encoder input.
struct Raster {
  int width = 0;
  int height = 0;
  int components = 3;
  std::vector<unsigned char> pixels;
  // Empty for a plain raster. Otherwise components is 1, each pixel is an index into
  // this table of grey levels, and the encoder writes the greys as RGB.
  std::vector<unsigned char> palette;
};

// Pictures with more pixels than this are refused before their raster is allocated:
// a few hundred bytes of JPEG may declare 65500 x 65500 pixels. 100 megapixels is
// 300 MB of RGB, and a progressive picture needs about as much again for libjpeg's
// coefficient buffer while it decodes; far beyond any product picture (those stay
// under 25 megapixels).
inline constexpr std::uint64_t kMaxJpegPixels = 100'000'000;

struct EncodeOptions {
  bool progressive = false;
  // When not empty, written as one APP1 segment (e.g. "Exif\0\0" and a TIFF block)
  // in place of the JFIF header, the way cameras write their files.
  std::string app1;
  // A 4-component raster is stored as Adobe CMYK, or as YCCK when this is set.
  bool ycck = false;
};

// `raster` as a JPEG at `quality` (1..100) after jpeg_set_defaults and
// jpeg_set_quality(quality, force_baseline = TRUE): JFIF, 2x2 chroma subsampling,
// standard Huffman tables, no other marker. A 3-component raster and a palette raster
// give three components, a plain 1-component raster a grayscale JPEG. Fails with
// kInvalidArgument on an empty or inconsistent raster, kDecode on a libjpeg error.
base::Result<std::string> EncodeJpeg(const Raster& raster, int quality,
                                     const EncodeOptions& options = {});

struct DecodeOptions {
  // When not 0, a grayscale JPEG goes through libjpeg's colour quantiser with this
  // many colours (2..256): the result carries the quantiser's greys as its palette.
  int gray_palette_colors = 0;
};

// The picture in `bytes` at full size with libjpeg's default decompression
// parameters: RGB for colour JPEGs, grey (or palette, see DecodeOptions) for grayscale
// ones. libjpeg's warnings are ignored, so a file cut short decodes, its missing part
// filled as libjpeg fills it. Fails with kDecode when libjpeg rejects the data (empty,
// not a JPEG, a broken header, a fatal error in the scans), kUnsupported for CMYK and
// YCCK pictures, kTooLarge past kMaxJpegPixels.
base::Result<Raster> DecodeJpeg(std::string_view bytes,
                                const DecodeOptions& options = {});

}  // namespace imaging
