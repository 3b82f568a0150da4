/*
 * Recognises a picture's format from its leading bytes, then sends header reading and decoding to
 * the codec for that format. The format a caller passes to ReadPictureHeader or DecodePicture is
 * taken as given and not sniffed again, so SniffPictureFormat normally runs first. Decoded
 * four-component rasters are flattened onto white before they are returned, except on the JPEG
 * path, which returns its codec's result directly. Failures come back as error results, and
 * nothing is kept between calls.
 */
#include "imaging/decode_picture.h"

#include <cstdio>
#include <string>

#include "imaging/avif_codec.h"
#include "imaging/gif_codec.h"
#include "imaging/jpeg_codec.h"
#include "imaging/png_codec.h"
#include "imaging/webp_codec.h"

namespace imaging {
namespace {

// substr clamps to the data's length, so input shorter than the prefix compares unequal instead of
// being read past its end.
bool StartsWith(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

// What a server sends in place of a picture, most often an error page.
bool LooksLikeMarkup(std::string_view bytes) {
  // A UTF-8 byte order mark may stand before the markup. Data of nothing but whitespace finds no
  // first character and does not count as markup.
  if (StartsWith(bytes, "\xEF\xBB\xBF")) bytes.remove_prefix(3);
  const std::size_t first = bytes.find_first_not_of(" \t\r\n");
  return first != std::string_view::npos && bytes[first] == '<';
}

std::string FirstBytes(std::string_view bytes) {
  std::string hex;
  char byte[4];
  for (std::size_t i = 0; i < bytes.size() && i < 8; ++i) {
    // The buffer fits a space, two digits and the terminator. Without the unsigned cast, a byte
    // such as FF could be sign-extended to eight digits and cut to the wrong ones.
    std::snprintf(byte, sizeof byte, i == 0 ? "%02X" : " %02X",
                  static_cast<unsigned char>(bytes[i]));
    hex += byte;
  }
  return hex;
}

// Only JPEG takes the grey palette and truncation settings; the other codecs are given the pixel
// bound alone.
DecodeOptions JpegOptions(const PictureDecodeOptions& options) {
  DecodeOptions jpeg;
  jpeg.gray_palette_colors = options.gray_palette_colors;
  jpeg.max_pixels = options.max_pixels;
  jpeg.fail_when_truncated = options.fail_when_truncated;
  return jpeg;
}

}  // namespace

const char* FormatName(PictureFormat format) {
  switch (format) {
    case PictureFormat::kJpeg:
      return "JPEG";
    case PictureFormat::kPng:
      return "PNG";
    case PictureFormat::kGif:
      return "GIF";
    case PictureFormat::kWebp:
      return "WebP";
    case PictureFormat::kAvif:
      return "AVIF";
  }
  // Reached only by a value outside the enumerators.
  return "?";
}

base::Result<PictureFormat> SniffPictureFormat(std::string_view bytes) {
  if (bytes.empty())
    return base::Fail(base::ErrorCode::kDecode, "empty data", base::Cause::kEmpty);
  if (StartsWith(bytes, "\xFF\xD8")) return PictureFormat::kJpeg;
  if (StartsWith(bytes, "\x89PNG\r\n\x1A\n")) return PictureFormat::kPng;
  if (StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a")) {
    return PictureFormat::kGif;
  }
  // Other kinds of file also start with RIFF; the name of the content follows the four size bytes,
  // at offset 8. The length test comes first because substr throws when its start lies past the
  // end.
  if (StartsWith(bytes, "RIFF") && bytes.size() >= 12 && bytes.substr(8, 4) == "WEBP") {
    return PictureFormat::kWebp;
  }
  if (LooksLikeAvif(bytes)) return PictureFormat::kAvif;
  // From here on nothing is accepted; the checks only choose a more telling error.
  if (LooksLikeMarkup(bytes)) {
    return base::Fail(base::ErrorCode::kDecode, "an HTML page, not a picture",
                      base::Cause::kNotAPicture);
  }
  if (StartsWith(bytes, "\x1F\x8B")) {
    return base::Fail(base::ErrorCode::kDecode, "gzip-compressed data, not a picture",
                      base::Cause::kBrokenPicture);
  }
  return base::Fail(
      base::ErrorCode::kDecode,
      "not a picture format this program reads (starts " + FirstBytes(bytes) + ")");
}

base::Result<PictureHeader> ReadPictureHeader(std::string_view bytes,
                                              PictureFormat format,
                                              const PictureDecodeOptions& options) {
  switch (format) {
    case PictureFormat::kJpeg:
      return ReadJpegHeader(bytes, JpegOptions(options));
    case PictureFormat::kPng:
      return ReadPngHeader(bytes, options.max_pixels);
    case PictureFormat::kGif:
      return ReadGifHeader(bytes, options.max_pixels);
    case PictureFormat::kWebp:
      return ReadWebpHeader(bytes, options.max_pixels);
    case PictureFormat::kAvif:
      return ReadAvifHeader(bytes, options.max_pixels);
  }
  return base::Fail(base::ErrorCode::kInvalidArgument, "unknown picture format");
}

base::Result<Raster> DecodePicture(std::string_view bytes, PictureFormat format,
                                   const PictureDecodeOptions& options) {
  // This error is what remains when the format matches no case below.
  base::Result<Raster> raster =
      base::Fail(base::ErrorCode::kInvalidArgument, "unknown picture format");
  switch (format) {
    case PictureFormat::kJpeg:
      return DecodeJpeg(bytes, JpegOptions(options));
    case PictureFormat::kPng:
      raster = DecodePng(bytes, options.max_pixels);
      break;
    case PictureFormat::kGif:
      raster = DecodeGif(bytes, options.max_pixels);
      break;
    case PictureFormat::kWebp:
      raster = DecodeWebp(bytes, options.max_pixels);
      break;
    case PictureFormat::kAvif:
      raster = DecodeAvif(bytes, options.max_pixels);
      break;
  }
  // A failed decode skips this and is returned with its codec's error.
  if (raster) CompositeOverWhite(*raster);
  return raster;
}

void CompositeOverWhite(Raster& raster) {
  if (raster.components != 4 || !raster.palette.empty()) return;
  // Writing pixel i's three bytes never overtakes the four read for it: 3i < 4i.
  unsigned char* p = raster.pixels.data();
  // Widened before multiplying, so that a large width times height does not overflow int.
  const std::size_t count = std::size_t(raster.width) * raster.height;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned alpha = p[4 * i + 3];
    for (int c = 0; c < 3; ++c) {
      // colour * a + 255 * (255 - a), divided by 255 and rounded.
      const unsigned mixed = p[4 * i + c] * alpha + 255 * (255 - alpha);
      // Adding 127 rounds to nearest: colour 50 at alpha 100 gives 44525, which becomes 175 where
      // plain division gives 174. Alpha 0 gives white and 255 keeps the colour.
      p[3 * i + c] = static_cast<unsigned char>((mixed + 127) / 255);
    }
  }
  // The buffer keeps its capacity: shrinking it would copy the whole picture.
  raster.pixels.resize(count * 3);
  // Must change along with the buffer's size; it also makes a second call do nothing.
  raster.components = 3;
}

}  // namespace imaging
