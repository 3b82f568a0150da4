#include "imaging/coverage_mask.h"

#include <algorithm>
#include <array>

namespace imaging {
namespace {

// (a * (255 - coverage) + b * coverage) / 255, rounded.
unsigned char Mix(unsigned char a, unsigned char b, unsigned coverage) {
  const unsigned sum = a * (255 - coverage) + b * coverage + 128;
  return static_cast<unsigned char>((sum + (sum >> 8)) >> 8);
}

struct Clip {
  int first_column, last_column;  // in the mask, inclusive-exclusive
  int first_row, last_row;
  int raster_x, raster_y;  // where the mask's pixel (0, 0) lands
};

bool ClipToRaster(const CoverageMask& mask, int x, int y, const Raster& raster,
                  Clip& clip) {
  clip.raster_x = x + mask.left;
  clip.raster_y = y + mask.top;
  clip.first_column = std::max(0, -clip.raster_x);
  clip.first_row = std::max(0, -clip.raster_y);
  clip.last_column = std::min(mask.width, raster.width - clip.raster_x);
  clip.last_row = std::min(mask.height, raster.height - clip.raster_y);
  return clip.first_column < clip.last_column && clip.first_row < clip.last_row;
}

}  // namespace

int NearestPaletteIndex(const std::vector<unsigned char>& palette, Rgb colour) {
  int best = 0;
  long best_distance = -1;
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const long g = palette[i];
    const long distance = (g - colour.red) * (g - colour.red) +
                          (g - colour.green) * (g - colour.green) +
                          (g - colour.blue) * (g - colour.blue);
    if (best_distance < 0 || distance < best_distance) {
      best = static_cast<int>(i);
      best_distance = distance;
    }
  }
  return best;
}

void BlendCoverage(const CoverageMask& mask, int x, int y, Rgb colour, Raster& raster) {
  Clip clip;
  if (mask.coverage.size() != std::size_t(mask.width) * std::max(mask.height, 0) ||
      raster.pixels.size() <
          std::size_t(raster.width) * raster.height * raster.components ||
      !ClipToRaster(mask, x, y, raster, clip)) {
    return;
  }
  if (raster.components == 3 && raster.palette.empty()) {
    for (int row = clip.first_row; row < clip.last_row; ++row) {
      const unsigned char* cover = &mask.coverage[std::size_t(row) * mask.width];
      unsigned char* pixel =
          &raster.pixels[(std::size_t(clip.raster_y + row) * raster.width +
                          clip.raster_x + clip.first_column) *
                         3];
      for (int column = clip.first_column; column < clip.last_column;
           ++column, pixel += 3) {
        if (const unsigned c = cover[column]; c != 0) {
          pixel[0] = Mix(pixel[0], colour.red, c);
          pixel[1] = Mix(pixel[1], colour.green, c);
          pixel[2] = Mix(pixel[2], colour.blue, c);
        }
      }
    }
    return;
  }
  if (raster.components != 1 || raster.palette.empty()) return;

  const std::vector<unsigned char>& palette = raster.palette;
  const unsigned char ink = palette[NearestPaletteIndex(palette, colour)];
  // Every grey a blend can give, mapped once to its nearest palette entry.
  std::array<unsigned char, 256> nearest;
  for (int level = 0; level < 256; ++level) {
    const auto grey = static_cast<unsigned char>(level);
    nearest[level] =
        static_cast<unsigned char>(NearestPaletteIndex(palette, {grey, grey, grey}));
  }
  for (int row = clip.first_row; row < clip.last_row; ++row) {
    const unsigned char* cover = &mask.coverage[std::size_t(row) * mask.width];
    unsigned char* pixel =
        &raster.pixels[std::size_t(clip.raster_y + row) * raster.width + clip.raster_x +
                       clip.first_column];
    for (int column = clip.first_column; column < clip.last_column; ++column, ++pixel) {
      if (const unsigned c = cover[column]; c != 0) {
        const unsigned char old = *pixel < palette.size() ? palette[*pixel] : 0;
        *pixel = nearest[Mix(old, ink, c)];
      }
    }
  }
}

}  // namespace imaging
