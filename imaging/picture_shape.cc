/*
 * Works out the size a picture is to have and builds the raster to match. ContentSize decides how
 * far the picture shrinks, and ShapedSize puts the fit box around that. ShapePicture follows both,
 * so it returns the size a caller can ask for beforehand. It scales first and then copies the
 * result onto a canvas of the pad colour, leaving out either step when the sizes already agree.
 */
#include "imaging/picture_shape.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/resize_raster.h"

namespace imaging {
namespace {

// With only one side above 0 the box is ignored and max_width applies.
bool Fits(const PictureShape& shape) {
  return shape.fit_width > 0 && shape.fit_height > 0;
}

// `part` * `whole` / `of`, rounded to the nearest, at least 1.
int Scaled(int part, int whole, int of) {
  // The product is taken in 64 bits as it can exceed an int. 1999 * 1000 / 3000 gives 2000500 /
  // 3000 = 666, while 1 * 100 / 5000 gives 0 and is raised to 1.
  return std::max(1, int((std::int64_t(part) * whole + of / 2) / of));
}

// A palette raster resized through its grey levels, then each level mapped back to the
// nearest palette grey.
Raster ResizeThroughPalette(const Raster& raster, int width, int height) {
  // Indices are not brightness, so blending them would give unrelated greys; the copy has no
  // palette and holds levels instead.
  Raster levels{raster.width, raster.height, 1, raster.pixels, {}};
  for (unsigned char& index : levels.pixels)
    index = index < raster.palette.size() ? raster.palette[index] : 0;
  Raster out = ResizeRaster(levels, width, height);
  unsigned char nearest[256];
  // One search per possible level, so the pixels below need only a table lookup.
  for (int level = 0; level < 256; ++level) {
    const auto grey = static_cast<unsigned char>(level);
    nearest[level] = static_cast<unsigned char>(
        NearestPaletteIndex(raster.palette, {grey, grey, grey}));
  }
  for (unsigned char& level : out.pixels) level = nearest[level];
  out.palette = raster.palette;
  return out;
}

}  // namespace

Size ContentSize(const PictureShape& shape, Size source) {
  if (Fits(shape)) {
    if (source.width <= shape.fit_width && source.height <= shape.fit_height)
      return source;
    // The side that meets the box first is scaled to it exactly.
    if (std::int64_t(source.width) * shape.fit_height >=
        std::int64_t(source.height) * shape.fit_width) {
      return {shape.fit_width, Scaled(source.height, shape.fit_width, source.width)};
    }
    // 750 x 3000 into 900 x 1200: 750 * 1200 is less than 3000 * 900, so the height is the limit
    // and the width becomes 300.
    return {Scaled(source.width, shape.fit_height, source.height), shape.fit_height};
  }
  if (shape.max_width > 0 && source.width > shape.max_width)
    return {shape.max_width, Scaled(source.height, shape.max_width, source.width)};
  return source;
}

Size ShapedSize(const PictureShape& shape, Size source) {
  return Fits(shape) ? Size{shape.fit_width, shape.fit_height}
                     : ContentSize(shape, source);
}

bool ShapeChangesPicture(const PictureShape& shape, Size source) {
  return ShapedSize(shape, source) != source;
}

Raster ShapePicture(const Raster& raster, const PictureShape& shape) {
  const Size source{raster.width, raster.height};
  const Size content = ContentSize(shape, source);
  const Size shaped = ShapedSize(shape, source);
  if (shaped == source) return raster;
  const bool palette = !raster.palette.empty();
  // A picture smaller than the box is only padded, so its pixels are copied without resampling.
  Raster scaled = content == source ? raster
                  : palette ? ResizeThroughPalette(raster, content.width, content.height)
                            : ResizeRaster(raster, content.width, content.height);
  if (shaped == content) return scaled;

  const int c = scaled.components;
  // Only the first `c` bytes are used per pixel; the 255 makes the pad opaque in a four-component
  // raster.
  unsigned char fill[4] = {shape.pad.red, shape.pad.green, shape.pad.blue, 255};
  if (palette) {
    fill[0] = static_cast<unsigned char>(NearestPaletteIndex(scaled.palette, shape.pad));
  } else if (c == 1) {
    fill[0] = static_cast<unsigned char>(
        (299 * shape.pad.red + 587 * shape.pad.green + 114 * shape.pad.blue + 500) /
        1000);
  }
  Raster out{shaped.width, shaped.height, c, {}, scaled.palette};
  out.pixels.resize(std::size_t(shaped.width) * shaped.height * c);
  for (std::size_t i = 0; i < out.pixels.size(); i += c)
    std::memcpy(&out.pixels[i], fill, c);
  // The content is never larger than the shaped size, so both offsets are at least 0 and the row
  // copies stay inside the canvas.
  const int left = (shaped.width - content.width) / 2;
  const int top = (shaped.height - content.height) / 2;
  const std::size_t row = std::size_t(content.width) * c;
  for (int y = 0; y < content.height; ++y) {
    std::memcpy(&out.pixels[(std::size_t(top + y) * shaped.width + left) * c],
                &scaled.pixels[std::size_t(y) * row], row);
  }
  return out;
}

}  // namespace imaging
