/*
 * Checks blending on rasters of a few pixels, where the expected bytes can be worked out by hand.
 * Red masks are laid over blue or palette rasters and the whole pixel buffer is compared, so a
 * write to a wrong place shows as well as a wrong mix. BlendPicture is not exercised here.
 */
#include "imaging/coverage_mask.h"

#include <gtest/gtest.h>

namespace imaging {
namespace {

// A 2 x 2 mask: full, half, none, full.
CoverageMask Square() { return CoverageMask{0, 0, 2, 2, {255, 128, 0, 255}}; }

// Red is 0 all over, so a red value of 255 after a blend marks a pixel the mask covered fully.
Raster Blue(int width, int height) {
  Raster raster{width, height, 3, {}, {}};
  for (int i = 0; i < width * height; ++i)
    raster.pixels.insert(raster.pixels.end(), {0, 0, 255});
  return raster;
}

TEST(BlendCoverage, MixesByCoverage) {
  Raster raster = Blue(2, 2);
  BlendCoverage(Square(), 0, 0, Rgb{255, 0, 0}, raster);
  // Half coverage of 128 gives red 128 and leaves blue 255 * 127 / 255 = 127; coverage 0 leaves
  // the third pixel blue.
  EXPECT_EQ(raster.pixels, (std::vector<unsigned char>{255, 0, 0, 128, 0, 127,  //
                                                       0, 0, 255, 255, 0, 0}));
}

TEST(BlendCoverage, ClipsAtEveryEdge) {
  // A 3 x 3 raster; which pixels a full 2 x 2 mask at (x, y) with offset (left, top)
  // covers, as a 9-character map.
  struct Row {
    const char* name;
    int x, y, left, top;
    const char* covered;
  };
  // The maps read row by row. A mask lands at x + left, y + top, so the negative offset case, 1 -
  // 2 = -1 on both axes, gives the same map as the top left corner case.
  const Row kRows[] = {
      {"inside", 1, 1, 0, 0, "....XX.XX"},
      {"past the left edge", -1, 0, 0, 0, "X..X....."},
      {"past the top edge", 0, -1, 0, 0, "XX......."},
      {"past the right edge", 2, 0, 0, 0, "..X..X..."},
      {"past the bottom edge", 0, 2, 0, 0, "......XX."},
      {"past the top left corner", -1, -1, 0, 0, "X........"},
      {"mask offset moves it", 0, 0, 1, 1, "....XX.XX"},
      {"negative offset moves it", 1, 1, -2, -2, "X........"},
      {"wholly outside", -5, 1, 0, 0, "........."},
      {"wholly below", 0, 3, 0, 0, "........."},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    Raster raster = Blue(3, 3);
    CoverageMask mask{row.left, row.top, 2, 2, {255, 255, 255, 255}};
    BlendCoverage(mask, row.x, row.y, Rgb{255, 0, 0}, raster);
    std::string covered;
    for (int i = 0; i < 9; ++i) covered += raster.pixels[i * 3] == 255 ? 'X' : '.';
    EXPECT_EQ(covered, row.covered);
  }
}

TEST(BlendCoverage, PaletteRasterSnapsToItsGreys) {
  // 64 is too weak to move a pixel off entry 3, 200 is strong enough to reach the ink's entry, and
  // 0 must keep the index.
  const CoverageMask mask{0, 0, 2, 2, {255, 64, 0, 200}};
  // Red is nearest to grey 85 (entry 2). Over grey 250: a quarter of the way gives
  // 209 (nearest 250), 200/255 of it 121 (nearest 85).
  Raster raster{2, 2, 1, {3, 3, 3, 3}, {0, 60, 85, 250}};
  BlendCoverage(mask, 0, 0, Rgb{255, 0, 0}, raster);
  EXPECT_EQ(raster.pixels, (std::vector<unsigned char>{2, 3, 3, 2}));
  // Over grey 60: 66 (nearest 60) and 80 (nearest 85).
  raster.pixels = {1, 1, 1, 1};
  BlendCoverage(mask, 0, 0, Rgb{255, 0, 0}, raster);
  EXPECT_EQ(raster.pixels, (std::vector<unsigned char>{2, 1, 1, 2}));
}

TEST(BlendCoverage, LeavesOtherRastersAlone) {
  // One component without a palette: the values are not indices, so there is nothing to blend
  // with.
  Raster grey{2, 2, 1, {9, 9, 9, 9}, {}};
  BlendCoverage(Square(), 0, 0, Rgb{255, 0, 0}, grey);
  EXPECT_EQ(grey.pixels, (std::vector<unsigned char>{9, 9, 9, 9}));
  // 2 x 2 RGB needs 12 bytes and this raster has 3; blending must return before it touches the
  // buffer.
  Raster short_of_pixels{2, 2, 3, {1, 2, 3}, {}};
  BlendCoverage(Square(), 0, 0, Rgb{255, 0, 0}, short_of_pixels);
  EXPECT_EQ(short_of_pixels.pixels, (std::vector<unsigned char>{1, 2, 3}));
}

TEST(NearestPaletteIndex, LeastSquaredDistanceFirstOfEquals) {
  struct Row {
    const char* name;
    std::vector<unsigned char> palette;
    Rgb colour;
    int want;
  };
  // For red the squared distance is 43350 at grey 85 and 43353 at 84 and 86, so neighbouring
  // entries test the exact minimum. In the third case 80 and 90 are both 5 away from 85, and index
  // 0 wins.
  const Row kRows[] = {
      {"red is nearest to grey 85", {0, 84, 85, 86, 255}, {255, 0, 0}, 2},
      {"white", {0, 128, 255}, {255, 255, 255}, 2},
      {"first of equals", {80, 90, 80}, {85, 85, 85}, 0},
      {"empty palette", {}, {1, 2, 3}, 0},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(NearestPaletteIndex(row.palette, row.colour), row.want);
  }
}

}  // namespace
}  // namespace imaging
