// imaging/picture_fixtures_for_test.h: small pictures with transparency, and what they
// look like composited over white, for the codec and stamping tests. Tests only.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "imaging/raster.h"

namespace imaging::testing {

struct Rgba {
  unsigned char r, g, b, a;
};

// A width x height RGBA raster in horizontal bands of `bands` colours, top to
// bottom, each band height / bands.size() rows (the last takes the rest).
inline Raster Bands(int width, int height, const std::vector<Rgba>& bands) {
  Raster raster{width, height, 4, {}, {}};
  raster.pixels.reserve(std::size_t(width) * height * 4);
  const int rows = std::max(1, height / int(bands.size()));
  for (int y = 0; y < height; ++y) {
    const Rgba& c = bands[std::min<std::size_t>(std::size_t(y / rows), bands.size() - 1)];
    for (int x = 0; x < width; ++x)
      raster.pixels.insert(raster.pixels.end(), {c.r, c.g, c.b, c.a});
  }
  return raster;
}

// The same bands as RGB, each written out as it must come out over white.
inline Raster RgbBands(int width, int height, const std::vector<Rgba>& bands) {
  Raster raster = Bands(width, height, bands);
  std::vector<unsigned char> rgb;
  for (std::size_t i = 0; i < raster.pixels.size(); i += 4) {
    rgb.insert(rgb.end(), {raster.pixels[i], raster.pixels[i + 1], raster.pixels[i + 2]});
  }
  return Raster{width, height, 3, rgb, {}};
}

// Opaque red, fully transparent, half-transparent blue, opaque green.
inline const std::vector<Rgba> kAlphaBands = {
    {255, 0, 0, 255}, {0, 0, 0, 0}, {0, 0, 255, 128}, {0, 255, 0, 255}};
// kAlphaBands over white: half-transparent blue is (0 * 128 + 255 * 127) / 255
// rounded, 127, in red and green.
inline const std::vector<Rgba> kAlphaBandsOverWhite = {
    {255, 0, 0, 255}, {255, 255, 255, 255}, {127, 127, 255, 255}, {0, 255, 0, 255}};
// GIF has no partial transparency: alpha 128 is opaque there.
inline const std::vector<Rgba> kAlphaBandsAsGif = {
    {255, 0, 0, 255}, {0, 0, 0, 0}, {0, 0, 255, 255}, {0, 255, 0, 255}};
inline const std::vector<Rgba> kAlphaBandsAsGifOverWhite = {
    {255, 0, 0, 255}, {255, 255, 255, 255}, {0, 0, 255, 255}, {0, 255, 0, 255}};

// A pale picture whose top half is transparent: over white, the caption band in the
// middle stays on pale blue-grey and every red pixel is the caption's.
inline const std::vector<Rgba> kPaleUnderClear = {{0, 0, 0, 0}, {170, 200, 230, 255}};
inline const std::vector<Rgba> kPaleUnderClearOverWhite = {{255, 255, 255, 255},
                                                           {170, 200, 230, 255}};

}  // namespace imaging::testing
