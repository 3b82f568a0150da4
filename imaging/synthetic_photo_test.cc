/*
 * Checks that one seed repeats its pixels and another changes them, that the encoded size stays
 * between fixed limits, and that sizes below one yield nothing.
 */
#include "imaging/synthetic_photo.h"

#include <gtest/gtest.h>

#include <set>

namespace imaging {
namespace {

TEST(SyntheticPhoto, SameSeedSamePixels) {
  const Raster a = SyntheticPhoto(120, 80, 9);
  EXPECT_EQ(a.width, 120);
  EXPECT_EQ(a.height, 80);
  EXPECT_EQ(a.components, 3);
  // Three bytes a pixel with no row padding: 28,800 here.
  EXPECT_EQ(a.pixels.size(), 120u * 80 * 3);
  EXPECT_EQ(SyntheticPhoto(120, 80, 9).pixels, a.pixels);
  EXPECT_NE(SyntheticPhoto(120, 80, 10).pixels, a.pixels);
}

TEST(SyntheticPhoto, CompressesLikeAPhoto) {
  std::set<std::size_t> sizes;
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    const base::Result<std::string> jpeg = EncodeJpeg(SyntheticPhoto(800, 800, seed), 90);
    ASSERT_TRUE(jpeg.has_value());
    EXPECT_GT(jpeg->size(), 100'000u);
    EXPECT_LT(jpeg->size(), 200'000u);
  }
}

TEST(SyntheticPhoto, SizesBelowOneGiveAnEmptyRaster) {
  // The first pair names its type so that the list's element type can be deduced.
  for (const auto& [width, height] : {std::pair{0, 10}, {10, 0}, {-3, 5}}) {
    const Raster raster = SyntheticPhoto(width, height, 1);
    EXPECT_EQ(raster.width, 0);
    EXPECT_TRUE(raster.pixels.empty());
  }
}

}  // namespace
}  // namespace imaging
