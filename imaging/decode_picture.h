// imaging/decode_picture.h: a picture in any format this program reads, recognised by
// its bytes (never by a file name), as a raster ready to draw on: RGB, or grey as the
// JPEG decoder gives it, transparency composited over white, an animation's first
// frame. Each format's own codec file does the decoding.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/result.h"
#include "imaging/raster.h"

namespace imaging {

enum class PictureFormat { kJpeg, kPng, kGif, kWebp, kAvif };

// The format's name as users know it: "JPEG", "PNG", "GIF", "WebP", "AVIF".
const char* FormatName(PictureFormat format);

// The format whose signature starts `bytes`. Fails with kDecode for anything else,
// Error::detail saying what the bytes look like: "empty data", "an HTML page, not a
// picture", "gzip-compressed data, not a picture", or the first bytes in hex.
base::Result<PictureFormat> SniffPictureFormat(std::string_view bytes);

struct PictureDecodeOptions {
  std::uint64_t max_pixels = kMaxPicturePixels;
  // For grayscale JPEGs: see DecodeOptions::gray_palette_colors.
  int gray_palette_colors = 0;
  // For JPEGs: see DecodeOptions::fail_when_truncated. The other formats always fail
  // when their data ends before the picture does.
  bool fail_when_truncated = true;
};

// The header of the picture in `bytes`, in `format`: its size and the memory decoding
// it will hold (PictureHeader). Fails like that format's decoder would on its header:
// kDecode, kUnsupported, or kTooLarge past max_pixels.
base::Result<PictureHeader> ReadPictureHeader(std::string_view bytes,
                                              PictureFormat format,
                                              const PictureDecodeOptions& options = {});

// The picture in `bytes`, in `format`, at full size. JPEGs come as their decoder gives
// them (RGB, grey or grey palette); every other format as RGB with its alpha
// composited over white. Fails like that format's decoder, Error::detail naming the
// format and the cause.
base::Result<Raster> DecodePicture(std::string_view bytes, PictureFormat format,
                                   const PictureDecodeOptions& options = {});

// Makes a 4-component R, G, B, A raster a 3-component RGB one, each pixel blended
// over white by its alpha (straight, not premultiplied), in place. Other rasters are
// left alone.
void CompositeOverWhite(Raster& raster);

}  // namespace imaging
