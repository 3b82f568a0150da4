// imaging/png_codec.h: PNG bytes to a raster, in memory, through libpng. The stamper
// reads PNG pictures with it (fixture_encoders.h makes them for tests). Every call owns
// its libpng objects and releases them on every path; any thread may call, several at
// once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "imaging/raster.h"

namespace imaging {

// The size in the PNG's header (IHDR), and the memory DecodePng will hold: the RGBA
// raster and libpng's row buffers. Fails like DecodePng's header stage.
base::Result<PictureHeader> ReadPngHeader(std::string_view bytes,
                                          std::uint64_t max_pixels = kMaxPicturePixels);

// The PNG's picture as 8-bit R, G, B, A (4 components), whatever its colour type and
// depth: palettes and greys expanded, a tRNS colour made transparent, 16-bit samples
// cut to 8, gamma and colour chunks ignored. Interlaced pictures are put together.
// Nothing behind the last image row is read, so a missing IEND is no error. Fails
// with kDecode when libpng rejects the data (not a PNG, a broken chunk, a bad CRC in a
// critical chunk, data that ends before the last row), kTooLarge past max_pixels.
base::Result<Raster> DecodePng(std::string_view bytes,
                               std::uint64_t max_pixels = kMaxPicturePixels);

}  // namespace imaging
