// imaging/coverage_mask.h: how much of each pixel a drawn text covers, and blending
// that coverage onto a raster in one colour with a transparent background.
#pragma once

#include <vector>

#include "imaging/jpeg_codec.h"

namespace imaging {

// Coverage 0 (untouched) to 255 (fully inside a glyph), rows top to bottom. left and
// top place the mask's top-left pixel relative to the point it is drawn at.
struct CoverageMask {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  std::vector<unsigned char> coverage;
};

struct Rgb {
  unsigned char red = 0;
  unsigned char green = 0;
  unsigned char blue = 0;
  bool operator==(const Rgb&) const = default;
};

// Blends `colour` into `raster` by coverage, the mask's (left, top) landing at
// (x + left, y + top); x and y may be negative, and every part outside the raster is
// clipped. A 3-component raster takes the colour itself. A palette raster (see
// Raster) can only hold its own greys: the text takes the palette entry nearest to
// `colour`, and each blended pixel becomes the palette entry nearest to the blend,
// the way an 8-bit device surface draws. Other rasters are left alone.
// `alpha` (0..255) scales every coverage: 255 draws the mask as it is.
void BlendCoverage(const CoverageMask& mask, int x, int y, Rgb colour, Raster& raster,
                   unsigned alpha = 255);

// Blends `picture` (4 components, straight alpha) into `raster` with its top-left
// corner at (x, y), each pixel by its alpha times `alpha` / 255, clipped as
// BlendCoverage clips. A palette raster takes, for each blended pixel, the palette
// grey nearest to the blend of its grey and the picture's luminance. Other rasters,
// and pictures that are not RGBA, are left alone.
void BlendPicture(const Raster& picture, int x, int y, unsigned alpha, Raster& raster);

// The index of the palette grey nearest to `colour` (least squared RGB distance, the
// first of equals); 0 for an empty palette.
int NearestPaletteIndex(const std::vector<unsigned char>& palette, Rgb colour);

}  // namespace imaging
