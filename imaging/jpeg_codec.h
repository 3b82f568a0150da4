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
#include "imaging/raster.h"

namespace imaging {

// libjpeg-turbo's own tools stop a progressive picture after this many scans: each
// scan walks the whole picture, so a small file repeating one scan thousands of times
// would take tens of seconds.
inline constexpr int kMaxJpegScans = 500;

// The widest and highest picture libjpeg writes (JPEG_MAX_DIMENSION).
inline constexpr int kMaxJpegSide = 65500;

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
  // Pictures with more pixels are refused from their header (kTooLarge).
  std::uint64_t max_pixels = kMaxPicturePixels;
  // Pictures of several scans with more than this fail (kDecode) from their header:
  // the scans are counted in the file's bytes before any is decoded.
  int max_scans = kMaxJpegScans;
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

}  // namespace imaging
