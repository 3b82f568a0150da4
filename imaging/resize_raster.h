// imaging/resize_raster.h: a raster scaled to another size with a separable
// Mitchell-Netravali filter (B = C = 1/3), widened by the reduction when shrinking so
// that every source pixel contributes (no aliasing). Mitchell-Netravali is chosen
// over Lanczos-3 and Catmull-Rom for its tiny negative lobes: edges stay sharp with
// no visible halo against a white background, which is what product pictures show.
// The filter works on the stored sRGB values.
#pragma once

#include "imaging/raster.h"

namespace imaging {

// `raster` (a plain raster of 1, 3 or 4 components, no palette) at `width` x `height`
// (each at least 1). An axis whose size stays the same is copied, not filtered.
// Throws std::bad_alloc when memory runs short; needs about 4 bytes per component of
// width x the source's height besides the two rasters.
Raster ResizeRaster(const Raster& raster, int width, int height);

}  // namespace imaging
