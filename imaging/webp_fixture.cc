/*
 * Encodes rasters of one size into WebP bytes in memory, using libwebp's animation encoder even
 * for a single frame. The list is checked before any libwebp object is made; each frame is then
 * imported and added at a rising timestamp, and a closing null frame comes before assembly.
 */
#include <webp/encode.h>
#include <webp/mux.h>

#include <memory>

#include "imaging/fixture_encoders.h"

namespace imaging {

namespace {

// Frees the buffers a picture holds but not the struct, so it can guard a WebPPicture on the
// stack.
struct FreePicture {
  void operator()(WebPPicture* picture) const { WebPPictureFree(picture); }
};
struct DeleteAnimEncoder {
  void operator()(WebPAnimEncoder* encoder) const { WebPAnimEncoderDelete(encoder); }
};

}  // namespace

base::Result<std::string> EncodeWebp(const std::vector<Raster>& frames,
                                     const WebpEncoding& encoding) {
  if (frames.empty()) return base::Fail(base::ErrorCode::kInvalidArgument, "no frames");
  const int width = frames[0].width, height = frames[0].height;
  for (const Raster& frame : frames) {
    if (!HoldsItsPixels(frame) || (frame.components != 3 && frame.components != 4) ||
        frame.width != width || frame.height != height || width > WEBP_MAX_DIMENSION ||
        height > WEBP_MAX_DIMENSION) {
      return base::Fail(base::ErrorCode::kInvalidArgument,
                        "WebP frames need RGB or RGBA rasters of one size");
    }
  }
  WebPConfig config;
  if (!WebPConfigInit(&config)) {
    return base::Fail(base::ErrorCode::kDecode, "libwebp version mismatch");
  }
  config.lossless = encoding.lossless ? 1 : 0;
  config.quality = encoding.quality;
  config.exact = 1;  // keep the colour under transparent pixels, as given
  WebPAnimEncoderOptions options;
  if (!WebPAnimEncoderOptionsInit(&options)) {
    return base::Fail(base::ErrorCode::kDecode, "libwebp mux version mismatch");
  }
  // Keeps every frame in the mode config.lossless selects, instead of letting the encoder choose
  // per frame.
  options.allow_mixed = 0;
  std::unique_ptr<WebPAnimEncoder, DeleteAnimEncoder> encoder(
      WebPAnimEncoderNew(width, height, &options));
  if (encoder == nullptr)
    return base::Fail(base::ErrorCode::kDecode, "libwebp: no encoder");
  int timestamp = 0;
  for (const Raster& frame : frames) {
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) {
      return base::Fail(base::ErrorCode::kDecode, "libwebp version mismatch");
    }
    // Set before the import, which reads it to choose ARGB over YUV storage; YUV would lose colour
    // detail even in lossless mode.
    picture.use_argb = 1;
    picture.width = width;
    picture.height = height;
    std::unique_ptr<WebPPicture, FreePicture> owned(&picture);
    const int imported =
        frame.components == 4
            ? WebPPictureImportRGBA(&picture, frame.pixels.data(), width * 4)
            : WebPPictureImportRGB(&picture, frame.pixels.data(), width * 3);
    if (!imported || !WebPAnimEncoderAdd(encoder.get(), &picture, timestamp, &config)) {
      return base::Fail(
          base::ErrorCode::kDecode,
          std::string("libwebp: ") + WebPAnimEncoderGetError(encoder.get()));
    }
    // In milliseconds: three frames start at 0, 100 and 200, leaving 300 for the closing call.
    timestamp += 100;
  }
  WebPData data;
  WebPDataInit(&data);
  // The null frame ends the input, and its timestamp gives the last frame its duration.
  if (!WebPAnimEncoderAdd(encoder.get(), nullptr, timestamp, nullptr) ||
      !WebPAnimEncoderAssemble(encoder.get(), &data)) {
    return base::Fail(base::ErrorCode::kDecode,
                      std::string("libwebp: ") + WebPAnimEncoderGetError(encoder.get()));
  }
  // Copied first, because WebPDataClear frees the assembled buffer.
  std::string bytes(reinterpret_cast<const char*>(data.bytes), data.size);
  WebPDataClear(&data);
  return bytes;
}

}  // namespace imaging
