/*
 * Encodes a raster to AVIF bytes through libavif. The pixels become an 8-bit 4:4:4 YUV image,
 * which a single-threaded encoder writes into a buffer that libavif allocates. Deleters free the
 * image and the encoder on every return, while the output buffer is freed by hand, both after a
 * failed write and after its bytes are copied.
 */
#include <avif/avif.h>

#include <memory>

#include "imaging/fixture_encoders.h"

namespace imaging {

namespace {

struct DestroyImage {
  void operator()(avifImage* image) const { avifImageDestroy(image); }
};
struct DestroyEncoder {
  void operator()(avifEncoder* encoder) const { avifEncoderDestroy(encoder); }
};

}  // namespace

base::Result<std::string> EncodeAvif(const Raster& raster, int quality) {
  if (!HoldsItsPixels(raster) || (raster.components != 3 && raster.components != 4) ||
      quality < 0 || quality > 100) {
    return base::Fail(base::ErrorCode::kInvalidArgument,
                      "AVIF needs an RGB or RGBA raster and a quality of 0..100");
  }
  // Asked before any work, so that a libavif built without an encoder gives kUnsupported rather
  // than a failed encoding.
  if (avifCodecName(AVIF_CODEC_CHOICE_AUTO, AVIF_CODEC_FLAG_CAN_ENCODE) == nullptr) {
    return base::Fail(base::ErrorCode::kUnsupported, "libavif has no AV1 encoder");
  }
  // 4:4:4 keeps the colour planes at full resolution, so sharp colour edges are not blurred by
  // subsampling.
  std::unique_ptr<avifImage, DestroyImage> image(
      avifImageCreate(static_cast<uint32_t>(raster.width),
                      static_cast<uint32_t>(raster.height), 8, AVIF_PIXEL_FORMAT_YUV444));
  if (image == nullptr) return base::Fail(base::ErrorCode::kTooLarge, "no memory");
  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, image.get());
  rgb.format = raster.components == 4 ? AVIF_RGB_FORMAT_RGBA : AVIF_RGB_FORMAT_RGB;
  rgb.depth = 8;
  // libavif reads the pixels only.
  rgb.pixels = const_cast<uint8_t*>(raster.pixels.data());
  // Rows are packed without padding: 10 RGB pixels take 30 bytes.
  rgb.rowBytes = static_cast<uint32_t>(raster.width * raster.components);
  if (avifResult result = avifImageRGBToYUV(image.get(), &rgb);
      result != AVIF_RESULT_OK) {
    return base::Fail(base::ErrorCode::kDecode,
                      std::string("libavif: ") + avifResultToString(result));
  }
  std::unique_ptr<avifEncoder, DestroyEncoder> encoder(avifEncoderCreate());
  if (encoder == nullptr) return base::Fail(base::ErrorCode::kTooLarge, "no memory");
  encoder->maxThreads = 1;
  encoder->speed = AVIF_SPEED_FASTEST;
  // Quantisers run 0 (lossless) to 63 (worst).
  const int quantizer = (100 - quality) * AVIF_QUANTIZER_WORST_QUALITY / 100;
  // Equal bounds pin the quantiser instead of leaving the encoder a range: quality 100 gives 0, 90
  // gives 6 and 0 gives 63.
  encoder->minQuantizer = encoder->maxQuantizer = quantizer;
  encoder->minQuantizerAlpha = encoder->maxQuantizerAlpha = quantizer;
  avifRWData output = AVIF_DATA_EMPTY;
  const avifResult result = avifEncoderWrite(encoder.get(), image.get(), &output);
  if (result != AVIF_RESULT_OK) {
    avifRWDataFree(&output);
    std::string detail = std::string("libavif: ") + avifResultToString(result);
    if (encoder->diag.error[0] != '\0') detail += std::string(" (") + encoder->diag.error + ")";
    return base::Fail(base::ErrorCode::kDecode, detail);
  }
  std::string bytes(reinterpret_cast<const char*>(output.data), output.size);
  avifRWDataFree(&output);
  return bytes;
}

}  // namespace imaging
