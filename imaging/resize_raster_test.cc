#include "imaging/resize_raster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace imaging {
namespace {

Raster Filled(int width, int height, std::vector<unsigned char> pixel) {
  Raster raster{width, height, int(pixel.size()), {}, {}};
  for (int i = 0; i < width * height; ++i)
    raster.pixels.insert(raster.pixels.end(), pixel.begin(), pixel.end());
  return raster;
}

TEST(ResizeRaster, FlatColourStaysExactAtEverySize) {
  struct Row {
    const char* name;
    int from_width, from_height, to_width, to_height;
    std::vector<unsigned char> pixel;
  };
  const Row kRows[] = {
      {"4000 x 3000 to 1200 x 900", 400, 300, 120, 90, {12, 200, 77}},
      {"a third", 300, 300, 100, 100, {255, 255, 255}},
      {"odd ratio", 997, 13, 311, 7, {0, 128, 255}},
      {"grey", 50, 40, 17, 9, {99}},
      {"with alpha", 20, 20, 7, 7, {1, 2, 3, 200}},
      {"to one pixel", 31, 17, 1, 1, {50, 60, 70}},
      {"width only", 64, 5, 20, 5, {9, 8, 7}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const Raster out = ResizeRaster(Filled(row.from_width, row.from_height, row.pixel),
                                    row.to_width, row.to_height);
    EXPECT_EQ(out.width, row.to_width);
    EXPECT_EQ(out.height, row.to_height);
    EXPECT_EQ(out.components, int(row.pixel.size()));
    EXPECT_EQ(out.pixels, Filled(row.to_width, row.to_height, row.pixel).pixels);
  }
}

// A hard vertical edge between two mid greys, shrunk by 2.5: the filter may soften it
// but must not ring (no band darker than the dark side or lighter than the light one
// by more than a level or two, which a viewer cannot see).
TEST(ResizeRaster, EdgesDoNotRing) {
  Raster edge{200, 4, 1, {}, {}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 200; ++x) edge.pixels.push_back(x < 100 ? 64 : 192);
  const Raster out = ResizeRaster(edge, 80, 4);
  const auto [low, high] = std::minmax_element(out.pixels.begin(), out.pixels.end());
  EXPECT_GE(*low, 64 - 2);
  EXPECT_LE(*high, 192 + 2);
  // Still an edge: far from it each side keeps its grey.
  EXPECT_EQ(out.pixels[10], 64);
  EXPECT_EQ(out.pixels[70], 192);
}

// A one-pixel checkerboard has no detail left at a quarter of its size: each pixel
// must come out the average grey, not a moiré of black and white.
TEST(ResizeRaster, FineDetailAveragesInsteadOfAliasing) {
  Raster checker{400, 400, 1, {}, {}};
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 400; ++x) checker.pixels.push_back((x + y) % 2 ? 255 : 0);
  const Raster out = ResizeRaster(checker, 100, 100);
  // The outermost pixels read their edge again beyond it, which tips the balance.
  for (int y = 1; y < 99; ++y) {
    for (int x = 1; x < 99; ++x)
      ASSERT_NEAR(out.pixels[y * 100 + x], 128, 1) << x << "," << y;
  }
  for (unsigned char level : out.pixels) ASSERT_NEAR(level, 128, 8);
}

TEST(ResizeRaster, UnchangedAxisIsCopied) {
  Raster ramp{3, 4, 1, {0, 1, 2, 10, 11, 12, 20, 21, 22, 30, 31, 32}, {}};
  const Raster same = ResizeRaster(ramp, 3, 4);
  EXPECT_EQ(same.pixels, ramp.pixels);
}

}  // namespace
}  // namespace imaging
