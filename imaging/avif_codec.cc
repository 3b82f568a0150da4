#include "imaging/avif_codec.h"

#include <avif/avif.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace imaging {
namespace {

struct DestroyDecoder {
  void operator()(avifDecoder* decoder) const { avifDecoderDestroy(decoder); }
};
using DecoderPtr = std::unique_ptr<avifDecoder, DestroyDecoder>;

std::unexpected<base::Error> AvifError(const char* what, avifResult result,
                                       const avifDiagnostics& diag) {
  base::ErrorCode code = base::ErrorCode::kDecode;
  base::Cause cause = base::Cause::kBrokenPicture;
  if (result == AVIF_RESULT_NO_CODEC_AVAILABLE) code = base::ErrorCode::kUnsupported;
  if (result == AVIF_RESULT_TRUNCATED_DATA) cause = base::Cause::kCutShort;
  // libavif checks the container's sizes against imageSizeLimit itself and says so
  // only in its diagnostics.
  if (result == AVIF_RESULT_OUT_OF_MEMORY) {
    code = base::ErrorCode::kTooLarge;
    cause = base::Cause::kOutOfMemory;
  } else if (std::strstr(diag.error, "too large") != nullptr) {
    code = base::ErrorCode::kTooLarge;
    cause = base::Cause::kTooLarge;
  }
  std::string detail = std::string(what) + avifResultToString(result);
  if (diag.error[0] != '\0') detail += std::string(" (") + diag.error + ")";
  return base::Fail(code, detail, cause);
}

// A decoder with the container parsed and the size checked; nothing decoded yet.
base::Result<DecoderPtr> Parse(std::string_view bytes, std::uint64_t max_pixels) {
  if (!LooksLikeAvif(bytes)) {
    return base::Fail(base::ErrorCode::kDecode, "not an AVIF: no AVIF file type box",
                      base::Cause::kBrokenPicture);
  }
  DecoderPtr decoder(avifDecoderCreate());
  if (decoder == nullptr) {
    return base::Fail(base::ErrorCode::kTooLarge, "no memory for the AVIF decoder",
                      base::Cause::kOutOfMemory);
  }
  decoder->maxThreads = 1;
  // The AV1 decoder refuses larger frames itself; the container's own size is
  // checked below. Both before any plane is allocated.
  decoder->imageSizeLimit =
      static_cast<uint32_t>(std::min<std::uint64_t>(max_pixels, 0xFFFFFFFFu));
  decoder->ignoreExif = AVIF_TRUE;
  decoder->ignoreXMP = AVIF_TRUE;
  avifResult result = avifDecoderSetIOMemory(
      decoder.get(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (result == AVIF_RESULT_OK) result = avifDecoderParse(decoder.get());
  if (result != AVIF_RESULT_OK) {
    return AvifError("not a readable AVIF: ", result, decoder->diag);
  }
  const avifImage* image = decoder->image;
  if (image->width < 1 || image->height < 1) {
    return base::Fail(base::ErrorCode::kDecode, "an AVIF of no pixels",
                      base::Cause::kBrokenPicture);
  }
  if (std::uint64_t(image->width) * image->height > max_pixels) {
    return base::Fail(base::ErrorCode::kTooLarge,
                      "the AVIF declares more pixels than the bound allows",
                      base::Cause::kTooLarge);
  }
  return decoder;
}

}  // namespace

bool LooksLikeAvif(std::string_view bytes) {
  if (bytes.size() < 12 || bytes.substr(4, 4) != "ftyp") return false;
  const avifROData data{reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
  return avifPeekCompatibleFileType(&data) == AVIF_TRUE;
}

base::Result<PictureHeader> ReadAvifHeader(std::string_view bytes,
                                           std::uint64_t max_pixels) {
  base::Result<DecoderPtr> decoder = Parse(bytes, max_pixels);
  if (!decoder) return std::unexpected(decoder.error());
  const avifImage* image = (*decoder)->image;
  PictureHeader header;
  header.width = static_cast<int>(image->width);
  header.height = static_cast<int>(image->height);
  // Ours (4 bytes a pixel); the decoded planes, which libavif takes over from the AV1
  // decoder without a copy, up to 2 bytes a sample in 4:4:4 with alpha (8); and the
  // decoder's own buffers, a few bytes a pixel at most. An 8-bit 4:4:4 picture of
  // 16 megapixels peaks at about 7 bytes a pixel.
  header.decode_bytes = std::uint64_t(image->width) * image->height * 14 + (4u << 20);
  return header;
}

base::Result<Raster> DecodeAvif(std::string_view bytes, std::uint64_t max_pixels) {
  base::Result<DecoderPtr> parsed = Parse(bytes, max_pixels);
  if (!parsed) return std::unexpected(parsed.error());
  avifDecoder* decoder = parsed->get();
  if (avifResult result = avifDecoderNextImage(decoder); result != AVIF_RESULT_OK) {
    return AvifError("AVIF picture not decodable: ", result, decoder->diag);
  }
  const avifImage* image = decoder->image;
  if (std::uint64_t(image->width) * image->height > max_pixels || image->width < 1 ||
      image->height < 1) {
    return base::Fail(base::ErrorCode::kDecode,
                      "the AVIF's picture differs from its declared size",
                      base::Cause::kBrokenPicture);
  }
  Raster raster;
  raster.width = static_cast<int>(image->width);
  raster.height = static_cast<int>(image->height);
  raster.components = 4;
  raster.pixels.resize(std::size_t(raster.width) * raster.height * 4);
  avifRGBImage rgb;
  avifRGBImageSetDefaults(&rgb, image);
  rgb.format = AVIF_RGB_FORMAT_RGBA;
  rgb.depth = 8;
  rgb.alphaPremultiplied = AVIF_FALSE;
  rgb.pixels = raster.pixels.data();
  rgb.rowBytes = static_cast<uint32_t>(raster.width) * 4;
  if (avifResult result = avifImageYUVToRGB(image, &rgb); result != AVIF_RESULT_OK) {
    return AvifError("AVIF colours not convertible: ", result, decoder->diag);
  }
  return raster;
}

}  // namespace imaging
