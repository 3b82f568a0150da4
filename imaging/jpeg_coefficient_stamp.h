// imaging/jpeg_coefficient_stamp.h: a caption drawn into a JPEG's own coefficients,
// without decoding and encoding the picture. Only the rows of MCUs that the caption's
// extent falls in are decoded to pixels, and there only its columns; the caption is
// drawn onto them by the same drawing as onto a decoded picture, and each block whose
// pixels changed takes the change, transformed and quantised with the picture's own
// table. Every other block keeps its quantised coefficients exactly: the picture loses
// nothing outside the caption, and nothing costs a pass over all its pixels.
#pragma once

#include "imaging/caption_style.h"
#include "imaging/jpeg_codec.h"

namespace imaging {

// Draws `placed`, placed for a picture of the coefficients' size, into `coefficients`:
// RGB over a colour picture, the greys nearest to the caption's colours over a grey one
// (as onto a grey palette raster). The decoded pixels it draws over come from a plain
// inverse transform and chroma sampled by repetition, so a half-covered edge pixel may
// blend with a colour a step or two from the one libjpeg would decode. Lets
// std::bad_alloc through. Any thread, each on its own coefficients.
void StampCoefficients(const PlacedCaption& placed, JpegCoefficients& coefficients);

}  // namespace imaging
