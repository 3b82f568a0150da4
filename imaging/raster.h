// imaging/raster.h: a decoded picture in memory, the one type every codec reads into
// or writes from, and what a format's header tells before the picture is decoded.
#pragma once

#include <cstdint>
#include <vector>

namespace imaging {

// A picture in memory, rows top to bottom, no padding: width * height * components
// bytes. Components is 1 (grey) or 3 (R, G, B). 4 means R, G, B, A (straight alpha)
// as the PNG, GIF, WebP and AVIF decoders give it and their encoders take it, and
// C, M, Y, K as the JPEG encoder takes it; the JPEG decoder never gives 4.
struct Raster {
  int width = 0;
  int height = 0;
  int components = 3;
  std::vector<unsigned char> pixels;
  // Empty for a plain raster. Otherwise components is 1, each pixel is an index into
  // this table of grey levels, and the encoder writes the greys as RGB.
  std::vector<unsigned char> palette;
};

// Whether `raster` has a size of at least 1 x 1 and exactly its pixels' bytes.
inline bool HoldsItsPixels(const Raster& raster) {
  return raster.width >= 1 && raster.height >= 1 && raster.components >= 1 &&
         raster.pixels.size() == std::uint64_t(raster.width) *
                                     std::uint64_t(raster.height) *
                                     std::uint64_t(raster.components);
}

// Pictures with more pixels than this are refused from their header, before any
// large buffer is allocated: a few hundred bytes of JPEG, PNG or GIF may declare
// 65535 x 65535 pixels. 100 megapixels is 300 MB of RGB (400 MB of RGBA), and some
// decoders need as much again while they work; far beyond any product picture
// (those stay under 25 megapixels).
inline constexpr std::uint64_t kMaxPicturePixels = 100'000'000;

// A picture's pixels per byte of its file, past a few megapixels that any file may
// declare: a flat photo of white compresses to a few hundred pixels a byte in any of
// the formats read, while a GIF of 35 bytes can declare a screen of 100 megapixels
// around one pixel, and a stamping of it would store megabytes.
inline constexpr std::uint64_t kMaxPixelsPerByte = 1024;
inline constexpr std::uint64_t kPixelsAnyFileMayHold = 4'000'000;

// What a picture's header says, read without decoding it.
struct PictureHeader {
  int width = 0;
  int height = 0;
  // The most memory, in bytes, that decoding it holds at once: the raster the decoder
  // returns and the library's own buffers (a progressive JPEG's coefficients, a
  // lossless WebP's pixel cache), as estimated from the header.
  std::uint64_t decode_bytes = 0;
  // A JPEG's: the memory its quantised coefficients hold when read whole without
  // decoding to pixels (JpegCoefficients), with libjpeg's own buffers. 0 for the other
  // formats.
  std::uint64_t coefficient_bytes = 0;
};

}  // namespace imaging
