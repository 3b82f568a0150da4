// imaging/synthetic_photo.h: a made-up picture that compresses like a product photo,
// for the demo store, tests and benchmarks that need realistic JPEGs without shipping
// any.
#pragma once

#include "imaging/jpeg_codec.h"

namespace imaging {

// A width x height RGB raster of smooth gradients, soft shapes and a little grain.
// The same arguments give the same pixels on every run and machine. At 800 x 800 it
// encodes to roughly 100-200 KB at quality 90. Sizes below 1 give an empty raster.
Raster SyntheticPhoto(int width, int height, unsigned seed);

}  // namespace imaging
