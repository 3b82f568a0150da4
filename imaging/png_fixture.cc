#include <png.h>

#include "imaging/fixture_encoders.h"

namespace imaging {

// Through libpng's simplified interface: it keeps its error jumps to itself, and the
// one chunk it adds (sRGB) is one the decoder ignores.
base::Result<std::string> EncodePng(const Raster& raster) {
  if (!HoldsItsPixels(raster) || !raster.palette.empty() ||
      (raster.components != 1 && raster.components != 3 && raster.components != 4)) {
    return base::Fail(base::ErrorCode::kInvalidArgument,
                      "PNG needs a grey, RGB or RGBA raster");
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(raster.width);
  image.height = static_cast<png_uint_32>(raster.height);
  image.format = raster.components == 1   ? PNG_FORMAT_GRAY
                 : raster.components == 3 ? PNG_FORMAT_RGB
                                          : PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  std::string bytes;
  // The first call only measures; the second writes.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) bytes.resize(size);
    if (!png_image_write_to_memory(&image, pass == 0 ? nullptr : bytes.data(), &size, 0,
                                   raster.pixels.data(), 0, nullptr)) {
      const std::string message = std::string("libpng: ") + image.message;
      png_image_free(&image);
      return base::Fail(base::ErrorCode::kDecode, message);
    }
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace imaging
