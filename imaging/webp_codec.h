// imaging/webp_codec.h: WebP bytes (still or animated, lossy or lossless) to a raster,
// and WebP fixtures, in memory, through libwebp and its demux and mux parts. Every
// call owns its libwebp objects and releases them on every path; any thread may call,
// several at once.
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

struct WebpEncoding {
  bool lossless = false;
  float quality = 90;  // 0..100; for lossless, the effort
};

// The RGB or RGBA `frames` (one size) as a still WebP (one frame) or an animation.
// For tests and fixtures. Fails with kInvalidArgument on other rasters, kDecode when
// libwebp fails.
base::Result<std::string> EncodeWebp(const std::vector<Raster>& frames,
                                     const WebpEncoding& encoding = {});

}  // namespace imaging
