/*
 * Turns WebP bytes into a header estimate or an RGBA raster through libwebp. Both entry points go
 * through Features first, so the signature, the size and the pixel bound are checked before a
 * raster is allocated. DecodeWebp then sizes the raster and either lets libwebp write a still
 * picture straight into it or hands it to FirstFrame, which copies the first canvas of an
 * animation. Failures from libwebp's status codes become errors in WebpError.
 */
#include "imaging/webp_codec.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

namespace imaging {
namespace {

const char* Describe(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OK:
      return "no error";
    case VP8_STATUS_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_STATUS_INVALID_PARAM:
      return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "broken bitstream";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "unsupported feature";
    case VP8_STATUS_SUSPENDED:
      return "suspended";
    case VP8_STATUS_USER_ABORT:
      return "aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "the data ends before the picture does";
  }
  return "unknown error";
}

// Expects a failure status. Running out of memory maps to kTooLarge, so callers see it as a size
// problem; every other status maps to kDecode, with data that ends early told apart only by its
// cause, kCutShort.
std::unexpected<base::Error> WebpError(VP8StatusCode status) {
  const base::Cause cause = status == VP8_STATUS_OUT_OF_MEMORY ? base::Cause::kOutOfMemory
                            : status == VP8_STATUS_NOT_ENOUGH_DATA
                                ? base::Cause::kCutShort
                                : base::Cause::kBrokenPicture;
  return base::Fail(status == VP8_STATUS_OUT_OF_MEMORY ? base::ErrorCode::kTooLarge
                                                       : base::ErrorCode::kDecode,
                    std::string("not a readable WebP: ") + Describe(status), cause);
}

base::Result<WebPBitstreamFeatures> Features(std::string_view bytes,
                                             std::uint64_t max_pixels) {
  // The length test comes first because the second memcmp reads bytes 8 to 11. Bytes 4 to 7 hold
  // the RIFF size and are not compared here.
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WEBP", 4) != 0) {
    return base::Fail(base::ErrorCode::kDecode, "not a WebP: no RIFF WEBP header",
                      base::Cause::kBrokenPicture);
  }
  WebPBitstreamFeatures features;
  const VP8StatusCode status = WebPGetFeatures(
      reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &features);
  if (status != VP8_STATUS_OK) return WebpError(status);
  if (features.width < 1 || features.height < 1) {
    return base::Fail(base::ErrorCode::kDecode, "a WebP of no pixels",
                      base::Cause::kBrokenPicture);
  }
  // Both sides are widened to 64 bits before multiplying, so the product cannot wrap and slip
  // under the bound. A picture of exactly max_pixels passes.
  if (std::uint64_t(features.width) * std::uint64_t(features.height) > max_pixels) {
    return base::Fail(base::ErrorCode::kTooLarge,
                      "the WebP declares more pixels than the bound allows",
                      base::Cause::kTooLarge);
  }
  return features;
}

struct DeleteAnimDecoder {
  void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

// The raster must arrive with its width and height set and its pixels sized for 4 bytes each; this
// function only fills it.
base::Result<Raster> FirstFrame(std::string_view bytes, Raster raster) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) {
    return base::Fail(base::ErrorCode::kDecode, "libwebp demux version mismatch",
                      base::Cause::kBrokenPicture);
  }
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  const WebPData data{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
  std::unique_ptr<WebPAnimDecoder, DeleteAnimDecoder> decoder(
      WebPAnimDecoderNew(&data, &options));
  if (decoder == nullptr) {
    return base::Fail(base::ErrorCode::kDecode, "not a readable animated WebP",
                      base::Cause::kBrokenPicture);
  }
  WebPAnimInfo info;
  // The canvas must match the raster exactly, since the copy below takes its length from the
  // raster and would otherwise read past the canvas or leave rows skewed.
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info) ||
      int(info.canvas_width) != raster.width ||
      int(info.canvas_height) != raster.height) {
    return base::Fail(base::ErrorCode::kDecode, "an animated WebP of changing size",
                      base::Cause::kBrokenPicture);
  }
  uint8_t* canvas = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp)) {
    return base::Fail(base::ErrorCode::kDecode,
                      "an animated WebP whose first frame cannot be read",
                      base::Cause::kBrokenPicture);
  }
  // The canvas belongs to the decoder and dies with it on return, so the pixels have to be copied
  // out.
  std::memcpy(raster.pixels.data(), canvas, raster.pixels.size());
  return raster;
}

}  // namespace

base::Result<PictureHeader> ReadWebpHeader(std::string_view bytes,
                                           std::uint64_t max_pixels) {
  base::Result<WebPBitstreamFeatures> features = Features(bytes, max_pixels);
  if (!features) return std::unexpected(features.error());
  const std::uint64_t pixels = std::uint64_t(features->width) * features->height;
  PictureHeader header;
  header.width = features->width;
  header.height = features->height;
  // Ours, then libwebp's: a lossless picture decodes into a 32-bit pixel cache of its
  // own; an animation keeps the current and the previous canvas and decodes each frame
  // (at most canvas-sized) on top.
  header.decode_bytes = pixels * (features->has_animation ? 16 : 8) + (1u << 20);
  return header;
}

base::Result<Raster> DecodeWebp(std::string_view bytes, std::uint64_t max_pixels) {
  base::Result<WebPBitstreamFeatures> features = Features(bytes, max_pixels);
  if (!features) return std::unexpected(features.error());
  Raster raster;
  raster.width = features->width;
  raster.height = features->height;
  raster.components = 4;
  raster.pixels.resize(std::size_t(raster.width) * raster.height * 4);
  // Animations must leave here, because WebPDecode handles still pictures only.
  if (features->has_animation) return FirstFrame(bytes, std::move(raster));

  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) {
    return base::Fail(base::ErrorCode::kDecode, "libwebp version mismatch",
                      base::Cause::kBrokenPicture);
  }
  config.output.colorspace = MODE_RGBA;
  // libwebp writes into the raster's own buffer instead of allocating one, so pixels must not be
  // resized until the decode is over. Rows are packed without padding: a width of 800 gives a
  // stride of 3200 bytes.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = raster.pixels.data();
  config.output.u.RGBA.stride = raster.width * 4;
  config.output.u.RGBA.size = raster.pixels.size();
  const VP8StatusCode status =
      WebPDecode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &config);
  // Runs before the status check so that success and failure both pass through it. The buffer is
  // marked external, so the raster's pixels are not freed.
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return WebpError(status);
  return raster;
}

}  // namespace imaging
