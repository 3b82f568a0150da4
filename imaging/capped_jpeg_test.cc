/*
 * Checks the search with EncodeJpeg as the yardstick, under a cap that a lower quality meets, a
 * cap that none meets, and no cap.
 */
#include "imaging/capped_jpeg.h"

#include <gtest/gtest.h>

#include <random>

#include "imaging/jpeg_codec.h"
#include "imaging/synthetic_photo.h"

namespace imaging {
namespace {

// A product photo with sensor noise: several hundred KiB at quality 90.
Raster NoisyPhoto(int side) {
  Raster photo = SyntheticPhoto(side, side, 7);
  std::mt19937 random(11);
  std::uniform_int_distribution<int> noise(-12, 12);
  // The sum is clamped as an int before it is narrowed: 250 + 12 = 262 would otherwise wrap to 6
  // and turn a bright spot dark.
  for (unsigned char& level : photo.pixels)
    level = static_cast<unsigned char>(std::clamp(level + noise(random), 0, 255));
  return photo;
}

TEST(EncodeCappedJpeg, LowersTheQualityUntilTheFileFits) {
  const Raster photo = NoisyPhoto(1200);
  constexpr std::uint64_t kCap = 200 * 1024;
  ASSERT_GT(EncodeJpeg(photo, 90).value().size(), kCap) << "the cap must bite";
  const base::Result<CappedJpeg> capped = EncodeCappedJpeg(photo, kCap);
  ASSERT_TRUE(capped.has_value()) << capped.error().detail;
  EXPECT_TRUE(capped->fits);
  EXPECT_LE(capped->bytes.size(), kCap);
  EXPECT_GE(capped->quality, kCappedJpegQualityFloor);
  // Strictly below the start, so the quality one step up, checked next, is one the search has
  // tried and rejected.
  EXPECT_LT(capped->quality, kCappedJpegStartQuality);
  // The highest quality that fits: one step up would not.
  EXPECT_GT(EncodeJpeg(photo, capped->quality + kCappedJpegQualityStep).value().size(),
            kCap);
  EXPECT_EQ(capped->bytes, EncodeJpeg(photo, capped->quality).value());
}

TEST(EncodeCappedJpeg, AnImpossibleCapGivesTheFloorAndSaysSo) {
  const Raster photo = NoisyPhoto(400);
  // 1 KiB is too little for this noisy picture even at 60, so the search goes through all seven
  // qualities, 90 down to 60.
  const base::Result<CappedJpeg> capped = EncodeCappedJpeg(photo, 1024);
  ASSERT_TRUE(capped.has_value()) << capped.error().detail;
  EXPECT_FALSE(capped->fits);
  EXPECT_EQ(capped->quality, 60);
  EXPECT_EQ(capped->bytes, EncodeJpeg(photo, 60).value());
}

TEST(EncodeCappedJpeg, NoCapIsTheUsualQuality) {
  const Raster photo = SyntheticPhoto(64, 64, 1);
  const base::Result<CappedJpeg> capped = EncodeCappedJpeg(photo, 0);
  ASSERT_TRUE(capped.has_value());
  EXPECT_TRUE(capped->fits);
  EXPECT_EQ(capped->quality, 90);
  EXPECT_EQ(capped->bytes, EncodeJpeg(photo, 90).value());
}

}  // namespace
}  // namespace imaging
