// imaging/webp_codec.h: WebP bytes (still or animated, lossy or lossless) to a raster,
// in memory, through libwebp and its demux part. Every call owns its libwebp objects
// and releases them on every path; any thread may call, several at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "imaging/raster.h"

namespace imaging {

// The canvas size from the WebP's header (VP8, VP8L or VP8X chunk), and the memory
// DecodeWebp holds: the RGBA raster, a lossless picture's pixel cache, an animation's
// canvases. Fails like DecodeWebp's header stage.
base::Result<PictureHeader> ReadWebpHeader(std::string_view bytes,
                                           std::uint64_t max_pixels = kMaxPicturePixels);

// The picture, or an animation's first frame composed on its canvas, as 8-bit R, G,
// B, A (4 components). Fails with kDecode when libwebp rejects the data (not a WebP,
// a broken bitstream, data that ends before the picture does), kTooLarge past
// max_pixels.
base::Result<Raster> DecodeWebp(std::string_view bytes,
                                std::uint64_t max_pixels = kMaxPicturePixels);

}  // namespace imaging
