#include "imaging/synthetic_photo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace imaging {
namespace {

// A fixed generator, not <random>: its distributions differ between standard
// libraries, and the pictures must not.
class SplitMix {
 public:
  explicit SplitMix(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1).
  double Unit() { return double(Next() >> 11) * 0x1.0p-53; }

 private:
  std::uint64_t state_;
};

struct Blob {
  double cx, cy;                  // centre, in fractions of the picture
  double inverse_rx, inverse_ry;  // 1 / radius, in fractions of the picture
  double colour[3];
  double inverse_softness;  // 1 / width of the edge, in fractions of the radius
};

unsigned char Clamp(double value) {
  return static_cast<unsigned char>(std::clamp(value + 0.5, 0.0, 255.0));
}

}  // namespace

Raster SyntheticPhoto(int width, int height, unsigned seed) {
  Raster raster;
  if (width < 1 || height < 1) return raster;
  raster.width = width;
  raster.height = height;
  raster.components = 3;
  raster.pixels.resize(std::size_t(width) * height * 3);

  SplitMix random(seed * 0x100000001B3ULL + 1);
  double top[3], bottom[3];
  for (int c = 0; c < 3; ++c) {
    top[c] = 120 + 120 * random.Unit();
    bottom[c] = 30 + 150 * random.Unit();
  }
  Blob blobs[9];
  for (Blob& blob : blobs) {
    blob.cx = random.Unit();
    blob.cy = random.Unit();
    blob.inverse_rx = 1.0 / (0.08 + 0.25 * random.Unit());
    blob.inverse_ry = 1.0 / (0.08 + 0.25 * random.Unit());
    for (double& c : blob.colour) c = 255 * random.Unit();
    blob.inverse_softness = 1.0 / (0.02 + 0.3 * random.Unit());
  }
  // Fine texture whose period does not divide the 8x8 blocks, like fabric or print.
  const double stripe_period = 3.0 + 4.0 * random.Unit();

  // sin(a + b) from per-column and per-row tables keeps trigonometry out of the
  // pixel loop.
  const double step = 6.2831853 / stripe_period;
  std::vector<double> column_sin(width), column_cos(width);
  std::vector<double> wave_sin(width), wave_cos(width);
  for (int x = 0; x < width; ++x) {
    column_sin[x] = std::sin(x * step);
    column_cos[x] = std::cos(x * step);
    wave_sin[x] = std::sin(6.0 * (x + 0.5) / width);
    wave_cos[x] = std::cos(6.0 * (x + 0.5) / width);
  }
  const double inverse_width = 1.0 / width, inverse_height = 1.0 / height;
  unsigned char* out = raster.pixels.data();
  for (int y = 0; y < height; ++y) {
    const double fy = (y + 0.5) * inverse_height;
    const double row_sin = std::sin(0.6 * y * step), row_cos = std::cos(0.6 * y * step);
    const double swell_sin = std::sin(2.0 * fy), swell_cos = std::cos(2.0 * fy);
    for (int x = 0; x < width; ++x) {
      const double fx = (x + 0.5) * inverse_width;
      double colour[3];
      const double shade =
          fy + 0.15 * (wave_sin[x] * swell_cos + wave_cos[x] * swell_sin);
      for (int c = 0; c < 3; ++c) colour[c] = top[c] + (bottom[c] - top[c]) * shade;
      for (const Blob& blob : blobs) {
        const double dy = (fy - blob.cy) * blob.inverse_ry;
        if (dy * dy >= 1.0) continue;
        const double dx = (fx - blob.cx) * blob.inverse_rx;
        if (dx * dx + dy * dy >= 1.0) continue;
        const double edge = (1.0 - std::sqrt(dx * dx + dy * dy)) * blob.inverse_softness;
        if (edge <= 0) continue;
        const double cover = std::min(edge, 1.0);
        // Lit from the top left, like a studio shot.
        const double light = 1.0 - 0.35 * (dx + dy) * cover;
        for (int c = 0; c < 3; ++c) {
          colour[c] += (blob.colour[c] * light - colour[c]) * cover;
        }
      }
      const double texture = 9.0 * (column_sin[x] * row_cos + column_cos[x] * row_sin);
      const double grain = double(((random.Next() >> 32) * 13) >> 32) - 6.0;
      for (int c = 0; c < 3; ++c) *out++ = Clamp(colour[c] + texture + grain);
    }
  }
  return raster;
}

}  // namespace imaging
