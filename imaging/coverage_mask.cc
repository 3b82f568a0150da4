/*
 * Blends a one-colour coverage mask or an RGBA picture into a raster in place. Both entry points
 * check the buffers, have ClipToRaster cut the source to the part that lands on the raster, scale
 * the coverage by alpha, and mix pixel by pixel. An RGB raster is mixed per channel; a palette
 * raster is mixed as grey and the result looked up in a table from NearestEntries, since its
 * pixels are indices. Input that fails the checks leaves the raster untouched.
 */
#include "imaging/coverage_mask.h"

#include <algorithm>
#include <array>

namespace imaging {
namespace {

// (a * (255 - coverage) + b * coverage) / 255, rounded.
unsigned char Mix(unsigned char a, unsigned char b, unsigned coverage) {
  // Adding 128 and then the sum's own high byte divides by 255 with rounding and no division.
  // Mix(250, 85, 64): 47750 + 5440 + 128 = 53318, plus 208 is 53526, and >> 8 gives 209.
  const unsigned sum = a * (255 - coverage) + b * coverage + 128;
  return static_cast<unsigned char>((sum + (sum >> 8)) >> 8);
}

// coverage * alpha / 255, rounded; exact for alpha 255.
unsigned Scaled(unsigned coverage, unsigned alpha) {
  // A faint product rounds to 0 and the callers then skip the pixel: coverage 1 at alpha 127 gives
  // 0, at alpha 128 it gives 1.
  const unsigned product = coverage * alpha + 128;
  return (product + (product >> 8)) >> 8;
}

struct Clip {
  int first_column, last_column;  // in the mask, inclusive-exclusive
  int first_row, last_row;
  int raster_x, raster_y;  // where the mask's pixel (0, 0) lands
};

bool ClipToRaster(int left, int top, int width, int height, const Raster& raster,
                  Clip& clip) {
  clip.raster_x = left;
  clip.raster_y = top;
  // A mask 2 wide at x = -1 on a raster 3 wide keeps columns 1..2, at x = 2 it keeps 0..1, and at
  // x = -5 it would start at 5 and end at 2, which returns false. The loops may index without
  // further checks only after a true result.
  clip.first_column = std::max(0, -clip.raster_x);
  clip.first_row = std::max(0, -clip.raster_y);
  clip.last_column = std::min(width, raster.width - clip.raster_x);
  clip.last_row = std::min(height, raster.height - clip.raster_y);
  return clip.first_column < clip.last_column && clip.first_row < clip.last_row;
}

// Every grey a blend can give, mapped once to its nearest palette entry.
std::array<unsigned char, 256> NearestEntries(const std::vector<unsigned char>& palette) {
  // Built once per call, so that a pixel costs one lookup instead of a search through the palette.
  std::array<unsigned char, 256> nearest;
  for (int level = 0; level < 256; ++level) {
    const auto grey = static_cast<unsigned char>(level);
    nearest[level] =
        static_cast<unsigned char>(NearestPaletteIndex(palette, {grey, grey, grey}));
  }
  return nearest;
}

bool HoldsPixels(const Raster& raster) {
  // Widened to size_t before multiplying, so that large sides do not overflow int. Spare bytes at
  // the end are accepted.
  return raster.pixels.size() >=
         std::size_t(raster.width) * raster.height * raster.components;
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
    // A negative best_distance means no entry has been looked at yet. The strict comparison keeps
    // the first of equals. For pure red, grey 85 gives 170² + 2 * 85² = 43350, while 84 and 86
    // both give 43353.
    if (best_distance < 0 || distance < best_distance) {
      best = static_cast<int>(i);
      best_distance = distance;
    }
  }
  return best;
}

void BlendCoverage(const CoverageMask& mask, int x, int y, Rgb colour, Raster& raster,
                   unsigned alpha) {
  Clip clip;
  // ClipToRaster comes last because it fills clip, which is read only when all three checks pass.
  if (mask.coverage.size() != std::size_t(mask.width) * std::max(mask.height, 0) ||
      !HoldsPixels(raster) ||
      !ClipToRaster(x + mask.left, y + mask.top, mask.width, mask.height, raster, clip)) {
    return;
  }
  alpha = std::min(alpha, 255u);
  if (raster.components == 3 && raster.palette.empty()) {
    for (int row = clip.first_row; row < clip.last_row; ++row) {
      const unsigned char* cover = &mask.coverage[std::size_t(row) * mask.width];
      unsigned char* pixel =
          &raster.pixels[(std::size_t(clip.raster_y + row) * raster.width +
                          clip.raster_x + clip.first_column) *
                         3];
      for (int column = clip.first_column; column < clip.last_column;
           ++column, pixel += 3) {
        if (const unsigned c = Scaled(cover[column], alpha); c != 0) {
          pixel[0] = Mix(pixel[0], colour.red, c);
          pixel[1] = Mix(pixel[1], colour.green, c);
          pixel[2] = Mix(pixel[2], colour.blue, c);
        }
      }
    }
    return;
  }
  // Past this line the palette has at least one entry, which the lookup of ink needs.
  if (raster.components != 1 || raster.palette.empty()) return;

  const std::vector<unsigned char>& palette = raster.palette;
  const unsigned char ink = palette[NearestPaletteIndex(palette, colour)];
  const std::array<unsigned char, 256> nearest = NearestEntries(palette);
  for (int row = clip.first_row; row < clip.last_row; ++row) {
    const unsigned char* cover = &mask.coverage[std::size_t(row) * mask.width];
    unsigned char* pixel =
        &raster.pixels[std::size_t(clip.raster_y + row) * raster.width + clip.raster_x +
                       clip.first_column];
    for (int column = clip.first_column; column < clip.last_column; ++column, ++pixel) {
      // Skipping 0 is more than speed: looking up an unchanged grey could still change the index,
      // as entry 2 of {80, 90, 80} would become entry 0.
      if (const unsigned c = Scaled(cover[column], alpha); c != 0) {
        // An index beyond the palette counts as black.
        const unsigned char old = *pixel < palette.size() ? palette[*pixel] : 0;
        *pixel = nearest[Mix(old, ink, c)];
      }
    }
  }
}

void BlendPicture(const Raster& picture, int x, int y, unsigned alpha, Raster& raster) {
  Clip clip;
  if (picture.components != 4 || !picture.palette.empty() || !HoldsPixels(picture) ||
      !HoldsPixels(raster) ||
      !ClipToRaster(x, y, picture.width, picture.height, raster, clip)) {
    return;
  }
  alpha = std::min(alpha, 255u);
  const bool rgb = raster.components == 3 && raster.palette.empty();
  if (!rgb && (raster.components != 1 || raster.palette.empty())) return;
  std::array<unsigned char, 256> nearest{};
  // An RGB raster never reads the table, so the 256 palette searches are spared.
  if (!rgb) nearest = NearestEntries(raster.palette);
  for (int row = clip.first_row; row < clip.last_row; ++row) {
    for (int column = clip.first_column; column < clip.last_column; ++column) {
      const unsigned char* in =
          &picture.pixels[(std::size_t(row) * picture.width + column) * 4];
      const unsigned c = Scaled(in[3], alpha);
      if (c == 0) continue;
      const std::size_t at =
          std::size_t(clip.raster_y + row) * raster.width + clip.raster_x + column;
      if (rgb) {
        unsigned char* pixel = &raster.pixels[at * 3];
        for (int k = 0; k < 3; ++k) pixel[k] = Mix(pixel[k], in[k], c);
      } else {
        unsigned char& index = raster.pixels[at];
        const unsigned char old =
            index < raster.palette.size() ? raster.palette[index] : 0;
        // The weights add up to 1000, so white stays 255; pure blue gives (29070 + 500) / 1000 =
        // 29. This grey is mixed as it is, whereas BlendCoverage first snaps its colour to a
        // palette entry.
        const auto grey = static_cast<unsigned char>(
            (in[0] * 299u + in[1] * 587u + in[2] * 114u + 500) / 1000);
        index = nearest[Mix(old, grey, c)];
      }
    }
  }
}

}  // namespace imaging
