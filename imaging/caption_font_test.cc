#include "imaging/caption_font.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "imaging/font_lookup.h"

namespace imaging {
namespace {

TEST(FindCaptionFont, PrefersYaHeiElseASimplifiedChineseSans) {
  const base::Result<FontFile> font = FindCaptionFont();
  ASSERT_TRUE(font.has_value()) << font.error().detail;
  EXPECT_TRUE(std::filesystem::exists(font->path)) << font->path;
  // Debian's fonts-noto-cjk is what the install script brings; a machine with the
  // Windows font installed picks that.
  EXPECT_TRUE(font->family == "Microsoft YaHei" || font->family == "微软雅黑" ||
              font->family == "Noto Sans CJK SC")
      << font->family;
}

TEST(CaptionFontMetrics, WindowsAscentScaledToTheEm) {
  const base::Result<CaptionMetrics> at27 = CaptionFontMetrics(27);
  ASSERT_TRUE(at27.has_value());
  EXPECT_EQ(at27->em, 27);
  if (at27->family == "Noto Sans CJK SC") {
    // usWinAscent 1160 and usWinDescent 288 of 1000 units: 31.32 and 7.78 pixels.
    EXPECT_EQ(at27->ascent, 31);
    EXPECT_EQ(at27->descent, 8);
    const base::Result<CaptionMetrics> at100 = CaptionFontMetrics(100);
    ASSERT_TRUE(at100.has_value());
    EXPECT_EQ(at100->ascent, 116);
    EXPECT_EQ(at100->descent, 29);
  }
  // The cell is taller than the em: that is the internal leading.
  EXPECT_GT(at27->ascent + at27->descent, 27);
  for (const int em : {0, -27, 1001}) {
    SCOPED_TRACE(em);
    EXPECT_FALSE(CaptionFontMetrics(em).has_value());
  }
}

TEST(RenderCaption, GlyphsAdvanceByWholePixelsWithoutKerning) {
  const auto one = RenderCaption(U"H", 27);
  const auto two = RenderCaption(U"HH", 27);
  ASSERT_TRUE(one.has_value() && two.has_value());
  const CoverageMask& h = **one;
  const CoverageMask& hh = **two;
  ASSERT_GT(h.width, 0);
  EXPECT_EQ(hh.top, h.top);
  EXPECT_EQ(hh.height, h.height);
  // The second H is the first one moved right by a whole number of pixels.
  const int advance = hh.width - h.width;
  ASSERT_GT(advance, h.width / 2);
  for (int y = 0; y < h.height; ++y) {
    for (int x = 0; x < h.width; ++x) {
      ASSERT_EQ(hh.coverage[y * hh.width + x + advance], h.coverage[y * h.width + x])
          << x << "," << y;
    }
  }
  // "AV" is drawn like "A" then "V" with nothing pulled together: wider than "AA"
  // minus the difference of the glyphs' own ink widths would allow, i.e. not kerned.
  const auto av = RenderCaption(U"AV", 27), a = RenderCaption(U"A", 27),
             v = RenderCaption(U"V", 27), aa = RenderCaption(U"AA", 27);
  ASSERT_TRUE(av && a && v && aa);
  const int advance_a = (*aa)->width - (*a)->width;
  EXPECT_EQ((*av)->left + (*av)->width, advance_a + (*v)->left + (*v)->width);
}

TEST(RenderCaption, CjkGlyphsFillTheEm) {
  const auto mask = RenderCaption(U"官网", 27);
  ASSERT_TRUE(mask.has_value());
  // Ideographs are about one em tall and advance by one em.
  EXPECT_GE((*mask)->height, 24);
  EXPECT_LE((*mask)->height, 30);
  EXPECT_GE((*mask)->width, 27 + 20);
  EXPECT_LE((*mask)->width, 2 * 27);
  int solid = 0;
  for (unsigned char c : (*mask)->coverage) solid += c == 255;
  EXPECT_GT(solid, 50);
}

TEST(RenderCaption, SharedBetweenThreads) {
  std::vector<std::shared_ptr<const CoverageMask>> masks(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < masks.size(); ++i) {
    threads.emplace_back([&masks, i] {
      auto mask = RenderCaption(U"官网：threads", 27 + int(i % 2));
      if (mask) masks[i] = *mask;
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < masks.size(); ++i) {
    ASSERT_NE(masks[i], nullptr);
    EXPECT_EQ(masks[i], masks[i % 2]) << "rendered once per size, then kept";
  }
  EXPECT_NE(masks[0], masks[1]);
}

}  // namespace
}  // namespace imaging
