/*
 * Checks shaping from stored JPEG to captioned picture, and the size arithmetic by itself. The
 * large test draws a picture with a black border and a red corner marker, encodes and decodes it,
 * turns it upright and shapes it. It then finds the content again by looking for what is not pad
 * colour, and uses the border and the marker to tell whether the content was cut, shifted or
 * turned wrongly. The other tests cover exact sizes by table and a grey palette raster.
 */
#include "imaging/picture_shape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/caption_style.h"
#include "imaging/exif_for_test.h"
#include "imaging/exif_orientation.h"
#include "imaging/jpeg_codec.h"

namespace imaging {
namespace {

// The three colours differ by more than 150 in at least one channel, so the tolerances used below
// cannot mistake one for another.
constexpr Rgb kInside{40, 110, 190};
constexpr Rgb kMarker{230, 20, 20};
constexpr Rgb kBorder{0, 0, 0};

// A stored picture: a black border of 2 % of the shorter side (at least 2 pixels)
// around blue, with a red marker in the stored top-left quarter, inside the border.
Raster TestPicture(int width, int height) {
  // The width grows with the picture so that the border survives shrinking: 750 x 3000 has 15
  // pixels, about 6 of them left at 300 x 1200.
  const int border = std::max(2, std::min(width, height) / 50);
  Raster raster{width, height, 3, {}, {}};
  raster.pixels.reserve(std::size_t(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool edge =
          x < border || y < border || x >= width - border || y >= height - border;
      const bool marker = x < width / 4 && y < height / 4;
      // The edge is tested before the marker, which keeps the border black in the marker's corner
      // too.
      const Rgb c = edge ? kBorder : marker ? kMarker : kInside;
      raster.pixels.insert(raster.pixels.end(), {c.red, c.green, c.blue});
    }
  }
  return raster;
}

// Assumes three bytes per pixel and checks no bounds, so the raster must be RGB and the point
// inside it.
const unsigned char* At(const Raster& raster, int x, int y) {
  return &raster.pixels[(std::size_t(y) * raster.width + x) * 3];
}

// Each channel may be off by `by` on its own, which leaves room for JPEG loss and resampling.
bool Near(const unsigned char* p, Rgb c, int by) {
  return std::abs(p[0] - c.red) <= by && std::abs(p[1] - c.green) <= by &&
         std::abs(p[2] - c.blue) <= by;
}

// Starts inside out so that the first pixel found sets all four sides. `right` and `bottom` are
// one past the last pixel, so a width is right - left.
struct Box {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

// The extent of the pixels that are not the pad colour.
Box ContentBox(const Raster& raster, Rgb pad) {
  Box box;
  for (int y = 0; y < raster.height; ++y) {
    for (int x = 0; x < raster.width; ++x) {
      // The pads used here are pale, with no channel below 225, so the black border lies far
      // outside this tolerance and marks the content's edge.
      if (Near(At(raster, x, y), pad, 24)) continue;
      box.left = std::min(box.left, x);
      box.top = std::min(box.top, y);
      box.right = std::max(box.right, x + 1);
      box.bottom = std::max(box.bottom, y + 1);
    }
  }
  return box;
}

// The stored pictures a harvest meets, as their JPEG decodes and turns for display.
struct Source {
  const char* name;
  // Orientation 6 shows 4000 x 3000 stored pixels as 3000 x 4000, with the stored top-left corner
  // at the top right.
  int stored_width, stored_height, orientation;
  int shown_width, shown_height;
  // Where the stored top-left corner is shown: 0 top-left, 1 top-right.
  int marker_corner;
};

// The shapes the shops' presets ask for.
struct Shape {
  const char* name;
  PictureShape shape;
};

TEST(ShapePicture, EverySourceInEveryShape) {
  const Source kSources[] = {
      {"main picture 800 x 800", 800, 800, 1, 800, 800, 0},
      {"description strip 750 x 3000", 750, 3000, 1, 750, 3000, 0},
      {"banner 1200 x 300", 1200, 300, 1, 1200, 300, 0},
      {"SKU thumbnail 220 x 220", 220, 220, 1, 220, 220, 0},
      {"phone photo 4000 x 3000 turned a quarter", 4000, 3000, 6, 3000, 4000, 1},
  };
  const Shape kShapes[] = {
      {"as it came", {}},
      {"square 1200, white", {1200, 1200, 0, {255, 255, 255}}},
      {"3:4 900 x 1200, white", {900, 1200, 0, {255, 255, 255}}},
      {"square 2000, white", {2000, 2000, 0, {255, 255, 255}}},
      {"square 1200, cream", {1200, 1200, 0, {250, 240, 225}}},
      {"at most 600 wide", {0, 0, 600, {255, 255, 255}}},
  };
  CaptionStyle caption;
  caption.text = "官网：www.velmar-store.example/QQ微信:1234-5678 包邮";
  for (const Source& source : kSources) {
    EncodeOptions options;
    // Upright sources get no Exif block from the test, so those rows also need ExifOrientation to
    // cope without one.
    if (source.orientation != 1) options.app1 = testing::ExifApp1(source.orientation);
    const std::string jpeg =
        EncodeJpeg(TestPicture(source.stored_width, source.stored_height), 92, options)
            .value();
    // Turned before shaping, because the box applies to the picture as it is shown.
    const Raster shown = Orient(DecodeJpeg(jpeg).value(), ExifOrientation(jpeg));
    ASSERT_EQ(shown.width, source.shown_width) << source.name;
    ASSERT_EQ(shown.height, source.shown_height) << source.name;
    for (const Shape& row : kShapes) {
      SCOPED_TRACE(std::string(source.name) + " as " + row.name);
      const PictureShape& shape = row.shape;
      Raster out = ShapePicture(shown, shape);
      const Size shaped = ShapedSize(shape, {shown.width, shown.height});
      // Sizes are asserted, not just expected, since the pixel reads below index by them.
      ASSERT_EQ(out.width, shaped.width);
      ASSERT_EQ(out.height, shaped.height);
      if (shape.fit_width > 0) {
        EXPECT_EQ(out.width, shape.fit_width);
        EXPECT_EQ(out.height, shape.fit_height);
      } else if (shape.max_width > 0) {
        // A picture already narrower than the bound keeps its width: 220 stays 220 under 600.
        EXPECT_EQ(out.width, std::min(shown.width, shape.max_width));
      } else {
        EXPECT_EQ(out.width, shown.width);
        EXPECT_EQ(out.height, shown.height);
      }

      // The content: never enlarged, its aspect kept to a pixel, centred.
      const Box box = ContentBox(out, shape.pad);
      const int content_width = box.right - box.left,
                content_height = box.bottom - box.top;
      EXPECT_LE(content_width, shown.width);
      EXPECT_LE(content_height, shown.height);
      // Compares the aspects without dividing, and the bound equals one pixel of error on one
      // side. For 750 x 3000, a content of 301 x 1200 gives 903000 - 900000 = 3000, which just
      // passes; 302 would not.
      EXPECT_LE(std::abs(std::int64_t(content_width) * shown.height -
                         std::int64_t(content_height) * shown.width),
                std::max(shown.width, shown.height))
          << content_width << " x " << content_height;
      // A difference of 1 is allowed for odd left-overs: the banner becomes 900 x 225 in 900 x
      // 1200, with 487 rows above it and 488 below.
      EXPECT_LE(std::abs(box.left - (out.width - box.right)), 1);
      EXPECT_LE(std::abs(box.top - (out.height - box.bottom)), 1);
      // Shrunk only as far as the box asks: one side meets it, or nothing shrank.
      EXPECT_TRUE(content_width == out.width || content_height == out.height ||
                  (content_width == shown.width && content_height == shown.height));
      // Centred content that leaves room on either axis leaves pad in all four corners. The pad is
      // neither resampled nor encoded, so its colour must match exactly.
      if (content_width < out.width || content_height < out.height) {
        for (auto [x, y] : {std::pair{0, 0},
                            {out.width - 1, 0},
                            {0, out.height - 1},
                            {out.width - 1, out.height - 1}}) {
          const unsigned char* p = At(out, x, y);
          EXPECT_EQ(p[0], shape.pad.red);
          EXPECT_EQ(p[1], shape.pad.green);
          EXPECT_EQ(p[2], shape.pad.blue);
        }
      }
      // The border stays at the content's edge, and the stored top-left corner shows
      // where the orientation puts it.
      EXPECT_TRUE(Near(At(out, box.left, (box.top + box.bottom) / 2), kBorder, 60));
      // An eighth of the side is the middle of the marker's quarter, clear of both the border and
      // the marker's inner edges.
      const int inset_x = content_width / 8, inset_y = content_height / 8;
      const int marker_x =
          source.marker_corner == 0 ? box.left + inset_x : box.right - 1 - inset_x;
      EXPECT_TRUE(Near(At(out, marker_x, box.top + inset_y), kMarker, 40));
      // The point diagonally opposite must be blue, so a marker colour spread over the whole
      // picture would fail. For a box from 0 to 800, marker_x 100 mirrors to 699.
      EXPECT_TRUE(
          Near(At(out, box.left + box.right - 1 - marker_x, box.bottom - 1 - inset_y),
               kInside, 40));

      // The caption, drawn after shaping, lies inside the final picture at a readable
      // size.
      const base::Result<CaptionDrawn> drawn = DrawStyledCaption(caption, out);
      // Comes after the pixel checks, because a caption drawn into `out` could cover the points
      // they read.
      ASSERT_TRUE(drawn.has_value()) << drawn.error().detail;
      EXPECT_GE(drawn->em, kMinCaptionEm);
      EXPECT_GE(drawn->left, 0);
      EXPECT_GE(drawn->top, 0);
      EXPECT_LE(drawn->right, out.width);
      EXPECT_LE(drawn->bottom, out.height);
    }
  }
}

TEST(ShapePicture, Sizes) {
  struct Row {
    const char* name;
    PictureShape shape;
    Size source, content, shaped;
    bool changes;
  };
  // Two rows pin the rounding: 1999 / 3 is 666.33 and goes down to 666, while 4001 / 2 is 2000.5
  // and goes up to 2001.
  const Row kRows[] = {
      {"already the box", {1200, 1200}, {1200, 1200}, {1200, 1200}, {1200, 1200}, false},
      {"smaller than the box: padded, not enlarged",
       {1200, 1200},
       {800, 800},
       {800, 800},
       {1200, 1200},
       true},
      {"wide: the width meets the box",
       {1200, 1200},
       {4000, 1000},
       {1200, 300},
       {1200, 1200},
       true},
      {"tall into 3:4", {900, 1200}, {750, 3000}, {300, 1200}, {900, 1200}, true},
      {"rounded to the nearest pixel",
       {1000, 1000},
       {3000, 1999},
       {1000, 666},
       {1000, 1000},
       true},
      {"a sliver stays a pixel high", {100, 100}, {5000, 1}, {100, 1}, {100, 100}, true},
      {"narrowed", {0, 0, 750}, {1500, 4001}, {750, 2001}, {750, 2001}, true},
      {"narrower than the bound",
       {0, 0, 750},
       {700, 4000},
       {700, 4000},
       {700, 4000},
       false},
      {"no shape", {}, {640, 480}, {640, 480}, {640, 480}, false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ContentSize(row.shape, row.source), row.content);
    EXPECT_EQ(ShapedSize(row.shape, row.source), row.shaped);
    // `changes` is about the shaped size, not the content: 800 x 800 in a 1200 box keeps its
    // content size and still counts as changed.
    EXPECT_EQ(ShapeChangesPicture(row.shape, row.source), row.changes);
  }
}

TEST(ShapePicture, GreyPaletteStaysPaletteWithTheNearestGreyAsPad) {
  // Every pixel is index 1, grey 100, so scaling should leave it unchanged. 40 x 20 fits the box
  // as 30 x 15, placed at rows 7 to 21 with pad above and below.
  Raster grey{40, 20, 1, std::vector<unsigned char>(40 * 20, 1), {0, 100, 200}};
  const Raster out = ShapePicture(grey, {30, 30, 0, {255, 255, 255}});
  ASSERT_EQ(out.width, 30);
  ASSERT_EQ(out.height, 30);
  EXPECT_EQ(out.palette, grey.palette);
  EXPECT_EQ(out.pixels.front(), 2);  // 200, the lightest grey
  // Row 15 lies inside the content, so this reads a scaled pixel mapped back to its index, not a
  // grey level.
  EXPECT_EQ(out.pixels[15 * 30 + 15], 1);
}

}  // namespace
}  // namespace imaging
