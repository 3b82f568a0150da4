/*
 * Scales a raster one axis at a time. For each axis, a table built once lists the source positions
 * and weights behind every output position, so the kernel is not evaluated again per pixel or
 * component. The first pass turns each source row into a float row of the new width; the second
 * blends those rows into output rows and converts the sums to bytes.
 */
#include "imaging/resize_raster.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace imaging {
namespace {

constexpr double kB = 1.0 / 3.0, kC = 1.0 / 3.0;
constexpr double kSupport = 2.0;

double Mitchell(double x) {
  x = std::abs(x);
  if (x < 1.0) {
    return ((12 - 9 * kB - 6 * kC) * x * x * x + (-18 + 12 * kB + 6 * kC) * x * x +
            (6 - 2 * kB)) /
           6;
  }
  if (x < 2.0) {
    return ((-kB - 6 * kC) * x * x * x + (6 * kB + 30 * kC) * x * x +
            (-12 * kB - 48 * kC) * x + (8 * kB + 24 * kC)) /
           6;
  }
  return 0;
}

// For each output position along one axis: the source positions it reads and their
// weights, which sum to 1. Positions beyond the edges read the edge pixel, so a
// picture's border keeps its colour.
struct Taps {
  int per_output = 0;
  std::vector<int> source;  // per_output entries per output position
  std::vector<float> weight;
};

Taps MakeTaps(int from, int to) {
  Taps taps;
  // The kernel would blur even at equal sizes: its weights at distances 0 and 1 are 8/9 and 1/18.
  // A single tap of weight 1 leaves the axis unchanged.
  if (from == to) {
    taps.per_output = 1;
    for (int i = 0; i < to; ++i) {
      taps.source.push_back(i);
      taps.weight.push_back(1.0f);
    }
    return taps;
  }
  const double scale = double(to) / from;
  const double widen = std::max(1.0, 1.0 / scale);
  const double reach = kSupport * widen;
  // Shrinking 200 to 80 gives widen 2.5, reach 5 and 11 taps. Output 0 has its centre at 1.25, so
  // its taps start at -4 and end at 6, and the first four are clamped to 0. The extra tap covers
  // the rounding down of first.
  taps.per_output = int(std::ceil(reach)) * 2 + 1;
  taps.source.resize(std::size_t(to) * taps.per_output);
  taps.weight.resize(std::size_t(to) * taps.per_output);
  for (int i = 0; i < to; ++i) {
    const double centre = (i + 0.5) / scale;
    const int first = int(std::floor(centre - reach));
    double sum = 0;
    std::vector<double> weights(std::size_t(taps.per_output));
    for (int k = 0; k < taps.per_output; ++k) {
      weights[k] = Mitchell((first + k + 0.5 - centre) / widen);
      sum += weights[k];
    }
    for (int k = 0; k < taps.per_output; ++k) {
      const std::size_t at = std::size_t(i) * taps.per_output + k;
      taps.source[at] = std::clamp(first + k, 0, from - 1);
      // The sampled weights do not add up to 1 by themselves; dividing by their sum keeps a flat
      // colour at its level.
      taps.weight[at] = float(weights[k] / sum);
    }
  }
  return taps;
}

// The kernel is negative between distances 1 and 2, so a sum near a hard edge can fall below 0 or
// above 255 and must be clamped before the cast.
unsigned char ToByte(float value) {
  return static_cast<unsigned char>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

Raster ResizeRaster(const Raster& raster, int width, int height) {
  const int c = raster.components;
  const Taps across = MakeTaps(raster.width, width);
  const Taps down = MakeTaps(raster.height, height);

  // Across first, into floats, so that the second pass rounds only once.
  const std::size_t row = std::size_t(width) * c;
  std::vector<float> middle(row * raster.height);
  for (int y = 0; y < raster.height; ++y) {
    const unsigned char* in = &raster.pixels[std::size_t(y) * raster.width * c];
    float* out = &middle[std::size_t(y) * row];
    for (int x = 0; x < width; ++x) {
      const int* source = &across.source[std::size_t(x) * across.per_output];
      const float* weight = &across.weight[std::size_t(x) * across.per_output];
      for (int k = 0; k < c; ++k) {
        float sum = 0;
        for (int t = 0; t < across.per_output; ++t)
          sum += weight[t] * in[std::size_t(source[t]) * c + k];
        out[std::size_t(x) * c + k] = sum;
      }
    }
  }

  Raster out{width, height, c, std::vector<unsigned char>(row * height), {}};
  std::vector<float> sums(row);
  for (int y = 0; y < height; ++y) {
    std::fill(sums.begin(), sums.end(), 0.0f);
    for (int t = 0; t < down.per_output; ++t) {
      const std::size_t at = std::size_t(y) * down.per_output + t;
      const float weight = down.weight[at];
      const float* in = &middle[std::size_t(down.source[at]) * row];
      // Adds whole rows, weighted, so each row of middle is read in memory order.
      for (std::size_t i = 0; i < row; ++i) sums[i] += weight * in[i];
    }
    unsigned char* dst = &out.pixels[std::size_t(y) * row];
    for (std::size_t i = 0; i < row; ++i) dst[i] = ToByte(sums[i]);
  }
  return out;
}

}  // namespace imaging
