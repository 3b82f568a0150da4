// imaging/avif_codec.h: AVIF bytes to a raster, in memory, through libavif (AV1 decoded by whichever codec it was built with, one thread). Every call
// owns its libavif objects and releases them on every path; any thread may call,
// several at once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "imaging/raster.h"

namespace imaging {

// Whether `bytes` begin with an ISO-BMFF file type box naming an AVIF brand.
bool LooksLikeAvif(std::string_view bytes);

// The size from the AVIF's container (its image spatial extent property), and the
// memory DecodeAvif holds: the RGBA raster, the decoded YUV and alpha planes at up to
// 16 bits a sample, and the AV1 decoder's frame buffers. Parses the container only.
// Fails like DecodeAvif.
base::Result<PictureHeader> ReadAvifHeader(std::string_view bytes,
                                           std::uint64_t max_pixels = kMaxPicturePixels);

// The picture, or a sequence's first frame, as 8-bit R, G, B, A (4 components; opaque
// without an alpha plane, straight alpha otherwise). Fails with kDecode when libavif
// rejects the data (not an AVIF, a broken container or AV1 stream, data that ends
// early), kUnsupported when no AV1 decoder is available, kTooLarge past max_pixels.
base::Result<Raster> DecodeAvif(std::string_view bytes,
                                std::uint64_t max_pixels = kMaxPicturePixels);

}  // namespace imaging
