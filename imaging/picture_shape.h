// imaging/picture_shape.h: the size and shape a shop wants a picture in: fitted inside
// a box keeping its aspect and padded to exactly the box, or only narrowed to a
// greatest width. Pictures are never enlarged.
#pragma once

#include "imaging/coverage_mask.h"
#include "imaging/raster.h"

namespace imaging {

struct PictureShape {
  // When both are above 0: fit inside fit_width x fit_height and pad to exactly that.
  int fit_width = 0;
  int fit_height = 0;
  // Without a fit box, when above 0: scaled down to at most this width.
  int max_width = 0;
  Rgb pad{255, 255, 255};

  bool operator==(const PictureShape&) const = default;
};

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

// The size the picture's content is scaled to: inside the box (or the width bound)
// with its aspect kept to the nearest pixel, never larger than `source`, at least 1 x 1.
Size ContentSize(const PictureShape& shape, Size source);

// The size of the shaped picture: the fit box, or the content size.
Size ShapedSize(const PictureShape& shape, Size source);

// Whether shaping changes a picture of `source` size at all. Only a picture it leaves
// alone may be stamped without decoding its pixels into a new size (a caption drawn
// in place, or the source's bytes kept).
bool ShapeChangesPicture(const PictureShape& shape, Size source);

// `raster` scaled to ContentSize (resize_raster.h's filter) and, with a fit box,
// centred on the pad colour at ShapedSize; a left-over odd pixel goes right and below.
// A grey palette raster stays one, the pad its nearest grey. Throws std::bad_alloc when
// memory runs short.
Raster ShapePicture(const Raster& raster, const PictureShape& shape);

}  // namespace imaging
