#include "imaging/jpeg_coefficient_stamp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <vector>

namespace imaging {
namespace {

constexpr int kBlock = 8;
// The largest magnitude a baseline Huffman table codes for a coefficient.
constexpr int kMaxCoefficient = 1023;

// basis[x][u]: C(u) / 2 * cos((2x + 1) u pi / 16), C(0) = 1 / sqrt(2), else 1. The
// 8-point transform it makes is orthonormal, so one table serves both directions and
// gives JPEG's own scale: a block's coefficient is its quantised value times its table
// entry.
using Basis = std::array<std::array<float, kBlock>, kBlock>;

const Basis& DctBasis() {
  static const Basis basis = [] {
    Basis b{};
    for (int x = 0; x < kBlock; ++x) {
      for (int u = 0; u < kBlock; ++u) {
        const double scale = u == 0 ? 0.5 / std::numbers::sqrt2 : 0.5;
        b[x][u] = float(scale * std::cos((2 * x + 1) * u * std::numbers::pi / 16));
      }
    }
    return b;
  }();
  return basis;
}

// The basis transposed: inverse[u][x] = basis[x][u].
const Basis& InverseBasis() {
  static const Basis inverse = [] {
    Basis t{};
    for (int x = 0; x < kBlock; ++x)
      for (int u = 0; u < kBlock; ++u) t[u][x] = DctBasis()[x][u];
    return t;
  }();
  return inverse;
}

// out = left * in, for 8 x 8 matrices row by row. The innermost loop runs along a row
// of `in` and `out`, so that the compiler keeps it in vector registers.
void Multiply(const Basis& left, const float* in, float* out) {
  for (int i = 0; i < kBlock; ++i) {
    float row[kBlock] = {};
    for (int k = 0; k < kBlock; ++k) {
      const float weight = left[i][k];
      for (int j = 0; j < kBlock; ++j) row[j] += weight * in[k * kBlock + j];
    }
    std::copy_n(row, kBlock, out + i * kBlock);
  }
}

// out = in * right.
void MultiplyRight(const float* in, const Basis& right, float* out) {
  for (int i = 0; i < kBlock; ++i) {
    float row[kBlock] = {};
    for (int k = 0; k < kBlock; ++k) {
      const float value = in[i * kBlock + k];
      for (int j = 0; j < kBlock; ++j) row[j] += value * right[k][j];
    }
    std::copy_n(row, kBlock, out + i * kBlock);
  }
}

// `block` (natural order) times `quant` as 64 samples, row by row, level-shifted:
// samples = basis * F * basis^T.
void InverseDct(const std::int16_t* block, const std::uint16_t* quant, float* samples) {
  float f[64], half[64];
  for (int k = 0; k < 64; ++k) f[k] = float(block[k] * quant[k]);
  MultiplyRight(f, InverseBasis(), half);
  Multiply(DctBasis(), half, samples);
  for (int k = 0; k < 64; ++k) samples[k] += 128;
}

// The 64 coefficients (natural order, unquantised) of 64 samples, row by row:
// F = basis^T * samples * basis.
void ForwardDct(const float* samples, float* coefficients) {
  float half[64];
  MultiplyRight(samples, DctBasis(), half);
  Multiply(InverseBasis(), half, coefficients);
}

// Rounded half up, as the conversions below need no more; std::lround is a call.
unsigned char ToSample(float value) {
  return static_cast<unsigned char>(std::clamp(value, 0.0f, 255.0f) + 0.5f);
}

int Rounded(float value) { return int(value + (value < 0 ? -0.5f : 0.5f)); }

// One plane's part of the band: its blocks' samples, decoded, and the change the
// caption makes to them.
struct PlaneBand {
  JpegCoefficients::Plane* plane;
  int step_x, step_y;           // picture pixels per sample across and down: 1 or 2
  int shift_x, shift_y;         // their logarithms
  int first_column, first_row;  // its first block
  int columns, rows;            // blocks
  std::vector<float> samples;   // (rows * 8) x (columns * 8), row by row
  std::vector<float> change;

  int stride() const { return columns * kBlock; }
  float& Sample(std::vector<float>& in, int x, int y) {
    return in[std::size_t((y >> shift_y) - first_row * kBlock) * stride() +
              (x >> shift_x) - first_column * kBlock];
  }
};

void Decode(PlaneBand& band) {
  band.samples.resize(std::size_t(band.rows) * band.columns * 64);
  float block[64];
  for (int r = 0; r < band.rows; ++r) {
    for (int c = 0; c < band.columns; ++c) {
      InverseDct(band.plane->Block(band.first_row + r, band.first_column + c),
                 band.plane->quant.data(), block);
      for (int y = 0; y < kBlock; ++y) {
        std::copy_n(
            &block[y * kBlock], kBlock,
            &band.samples[std::size_t(r * kBlock + y) * band.stride() + c * kBlock]);
      }
    }
  }
}

// Adds the change of each block that has one to its coefficients, quantised with the
// plane's table. A block that did not change keeps its coefficients as they were.
void Encode(PlaneBand& band) {
  float samples[64], coefficients[64];
  for (int r = 0; r < band.rows; ++r) {
    for (int c = 0; c < band.columns; ++c) {
      bool changed = false;
      for (int y = 0; y < kBlock; ++y) {
        const float* row =
            &band.change[std::size_t(r * kBlock + y) * band.stride() + c * kBlock];
        std::copy_n(row, kBlock, &samples[y * kBlock]);
        changed =
            changed || std::any_of(row, row + kBlock, [](float d) { return d != 0; });
      }
      if (!changed) continue;
      ForwardDct(samples, coefficients);
      std::int16_t* block = band.plane->Block(band.first_row + r, band.first_column + c);
      for (int k = 0; k < 64; ++k) {
        const int step = Rounded(coefficients[k] / float(band.plane->quant[k]));
        block[k] = static_cast<std::int16_t>(
            std::clamp(block[k] + step, -kMaxCoefficient, kMaxCoefficient));
      }
    }
  }
}

}  // namespace

void StampCoefficients(const PlacedCaption& placed, JpegCoefficients& coefficients) {
  const int width = coefficients.width(), height = coefficients.height();
  const CaptionDrawn& drawn = placed.drawn;
  const int left = std::max(drawn.left, 0), top = std::max(drawn.top, 0);
  const int right = std::min(drawn.right, width), bottom = std::min(drawn.bottom, height);
  std::vector<JpegCoefficients::Plane>& planes = coefficients.planes();
  if (!placed.layout || left >= right || top >= bottom || planes.empty()) return;

  int h_max = 1, v_max = 1;
  for (const JpegCoefficients::Plane& plane : planes) {
    h_max = std::max(h_max, plane.h_samp);
    v_max = std::max(v_max, plane.v_samp);
  }
  // The band: whole MCUs, so that every block it touches is decoded whole in every
  // plane.
  const int mcu_width = kBlock * h_max, mcu_height = kBlock * v_max;
  const int x0 = left / mcu_width * mcu_width, y0 = top / mcu_height * mcu_height;
  const int x1 = std::min(width, (right + mcu_width - 1) / mcu_width * mcu_width);
  const int y1 = std::min(height, (bottom + mcu_height - 1) / mcu_height * mcu_height);

  std::vector<PlaneBand> bands;
  for (JpegCoefficients::Plane& plane : planes) {
    PlaneBand& band = bands.emplace_back();
    band.plane = &plane;
    band.step_x = h_max / plane.h_samp;
    band.step_y = v_max / plane.v_samp;
    band.shift_x = band.step_x / 2;
    band.shift_y = band.step_y / 2;
    const int block_width = kBlock * band.step_x, block_height = kBlock * band.step_y;
    band.first_column = x0 / block_width;
    band.first_row = y0 / block_height;
    band.columns = (x1 + block_width - 1) / block_width - band.first_column;
    band.rows = (y1 + block_height - 1) / block_height - band.first_row;
    Decode(band);
    band.change.assign(band.samples.size(), 0.0f);
  }

  const bool grey = planes.size() == 1;
  Raster raster{x1 - x0, y1 - y0, grey ? 1 : 3, {}, {}};
  raster.pixels.resize(std::size_t(raster.width) * raster.height * raster.components);
  if (grey) {
    raster.palette.resize(256);
    for (int level = 0; level < 256; ++level)
      raster.palette[level] = (unsigned char)level;
  }
  unsigned char* pixel = raster.pixels.data();
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const float luma = bands[0].Sample(bands[0].samples, x, y);
      if (grey) {
        *pixel++ = ToSample(luma);
        continue;
      }
      const float cb = bands[1].Sample(bands[1].samples, x, y) - 128;
      const float cr = bands[2].Sample(bands[2].samples, x, y) - 128;
      *pixel++ = ToSample(luma + 1.402f * cr);
      *pixel++ = ToSample(luma - 0.344136f * cb - 0.714136f * cr);
      *pixel++ = ToSample(luma + 1.772f * cb);
    }
  }
  const std::vector<unsigned char> before = raster.pixels;
  DrawPlacedCaption(placed, x0, y0, raster);

  // Each pixel's change, taken into every plane; a chroma sample takes the mean change
  // of the pixels it stands for that lie inside the picture.
  const unsigned char* was = before.data();
  pixel = raster.pixels.data();
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x, pixel += raster.components, was += raster.components) {
      if (grey) {
        bands[0].Sample(bands[0].change, x, y) += float(*pixel - *was);
        continue;
      }
      const float red = float(pixel[0] - was[0]), green = float(pixel[1] - was[1]),
                  blue = float(pixel[2] - was[2]);
      if (red == 0 && green == 0 && blue == 0) continue;
      const float change[3] = {0.299f * red + 0.587f * green + 0.114f * blue,
                               -0.168736f * red - 0.331264f * green + 0.5f * blue,
                               0.5f * red - 0.418688f * green - 0.081312f * blue};
      for (int p = 0; p < 3; ++p) {
        PlaneBand& band = bands[p];
        const int across = std::min(band.step_x, width - x / band.step_x * band.step_x);
        const int down = std::min(band.step_y, height - y / band.step_y * band.step_y);
        band.Sample(band.change, x, y) += change[p] / float(across * down);
      }
    }
  }
  for (PlaneBand& band : bands) Encode(band);
}

}  // namespace imaging
