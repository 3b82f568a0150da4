/*
 * Encodes the raster afresh at each lower quality until a result is returned.
 */
#include "imaging/capped_jpeg.h"

#include <utility>

#include "imaging/jpeg_codec.h"

namespace imaging {

base::Result<CappedJpeg> EncodeCappedJpeg(const Raster& raster, std::uint64_t max_bytes) {
  for (int quality = kCappedJpegStartQuality;; quality -= kCappedJpegQualityStep) {
    base::Result<std::string> bytes = EncodeJpeg(raster, quality);
    if (!bytes) return std::unexpected(bytes.error());
    const bool fits = max_bytes == 0 || bytes->size() <= max_bytes;
    // At 60 the next step, 55, is under the floor, so those bytes are returned even if too large.
    if (fits || quality - kCappedJpegQualityStep < kCappedJpegQualityFloor)
      return CappedJpeg{std::move(*bytes), quality, fits};
  }
}

}  // namespace imaging
