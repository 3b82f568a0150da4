// StampPicture over arbitrary bytes, in both modes, through every decoder the bytes
// lead to. The first byte picks the mode; the rest is the picture. A stamping either
// fails with one of its documented codes and a reason, or gives a baseline JFIF JPEG
// of the size the picture's header declared, within the pixel bound. The bound is
// lowered here so that the biggest acceptable picture stays quick to decode, and the
// run's -malloc_limit_mb catches any allocation a header did not account for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "imaging/decode_picture.h"
#include "imaging/jpeg_codec.h"
#include "imaging/stamp_caption.h"
#include "text/code_page.h"

namespace {

constexpr std::uint64_t kFuzzMaxPixels = 1u << 20;

const std::string& Caption() {
  static const std::string caption =
      text::Utf8ToAnsi("官网：www.velmar.example/QQ微信:0000-0000");
  return caption;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  imaging::StampOptions options;
  options.legacy = (data[0] & 1) != 0;
  options.max_pixels = kFuzzMaxPixels;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  const base::Result<std::string> stamped =
      imaging::StampPicture(bytes, Caption(), options);
  if (!stamped) {
    const base::ErrorCode code = stamped.error().code;
    if (code != base::ErrorCode::kDecode && code != base::ErrorCode::kUnsupported &&
        code != base::ErrorCode::kTooLarge) {
      std::abort();
    }
    if (stamped.error().detail.empty()) std::abort();
    return 0;
  }
  if (stamped->compare(0, 4, "\xFF\xD8\xFF\xE0") != 0) std::abort();  // SOI, JFIF
  const base::Result<imaging::PictureFormat> format =
      options.legacy ? imaging::PictureFormat::kJpeg : imaging::SniffPictureFormat(bytes);
  if (!format) std::abort();
  imaging::PictureDecodeOptions decode;
  decode.max_pixels = kFuzzMaxPixels;
  decode.fail_when_truncated = !options.legacy;  // as the stamper reads it
  const base::Result<imaging::PictureHeader> header =
      imaging::ReadPictureHeader(bytes, *format, decode);
  const base::Result<imaging::Raster> out = imaging::DecodeJpeg(*stamped);
  if (!header || !out || out->components != 3 || out->width != header->width ||
      out->height != header->height ||
      std::uint64_t(out->width) * std::uint64_t(out->height) > kFuzzMaxPixels) {
    std::abort();
  }
  return 0;
}
