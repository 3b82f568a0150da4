// imaging/gif_codec.h: the first frame of a GIF as a raster, in memory, through
// giflib. Every call owns its giflib objects and releases them on
// every path; any thread may call, several at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "imaging/raster.h"

namespace imaging {

// The canvas size DecodeGif gives (the logical screen, widened to hold the first
// frame where that frame reaches past it, as browsers show it), and the memory it
// holds. Reads the records up to the first frame's descriptor. Fails like DecodeGif.
base::Result<PictureHeader> ReadGifHeader(std::string_view bytes,
                                          std::uint64_t max_pixels = kMaxPicturePixels);

// The GIF's first frame on its canvas as 8-bit R, G, B, A (4 components): the frame's
// pixels at its place, its transparent colour (from the graphic control extension
// before it) and the canvas around it transparent, interlaced rows put in order.
// Later frames are not read. Fails with kDecode when giflib rejects the data (not a
// GIF, no frame, no colour table, data that ends before the frame does), kTooLarge
// when the canvas or the frame has more than max_pixels.
base::Result<Raster> DecodeGif(std::string_view bytes,
                               std::uint64_t max_pixels = kMaxPicturePixels);

}  // namespace imaging
