#include "imaging/stamp_caption.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "imaging/capped_jpeg.h"
#include "imaging/caption_font.h"
#include "imaging/caption_style.h"
#include "imaging/coverage_mask.h"
#include "imaging/decode_budget.h"
#include "imaging/decode_picture.h"
#include "imaging/exif_orientation.h"
#include "imaging/jpeg_coefficient_stamp.h"
#include "text/code_page.h"

namespace imaging {
namespace {

constexpr int kCaptionPoints = 20;
constexpr int kDefaultDpi = 96;
// The caption is centred as a box of this size, whatever its real extent.
constexpr int kBoxWidth = 530;
constexpr int kBoxHeight = 30;
constexpr Rgb kCaptionColour{255, 0, 0};
constexpr int kGrayPaletteColors = 236;
constexpr int kQuality = 90;

std::atomic<int> caption_dpi{kDefaultDpi};

// number * numerator / denominator rounded half away from zero, as Windows' MulDiv.
int MulDiv(int number, int numerator, int denominator) {
  const long long product = 1LL * number * numerator;
  const long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator
                                       : (product - half) / denominator);
}

// How the default mode turns and shapes a picture, known from its bytes and header
// before it is decoded: so that its reservation in the decode budget covers it.
struct Reshaping {
  int orientation = 1;
  Size shown;
  std::uint64_t extra_bytes = 0;  // held beside the decoded picture while reshaping
};

Reshaping ReshapingOf(std::string_view bytes, PictureFormat format,
                      const PictureHeader& header, const StampOptions& options) {
  Reshaping reshaping;
  reshaping.orientation = format == PictureFormat::kJpeg ? ExifOrientation(bytes) : 1;
  const bool turned = reshaping.orientation >= 5;
  reshaping.shown = {turned ? header.height : header.width,
                     turned ? header.width : header.height};
  // The turned copy, the filter's rows of floats and the shaped picture, at 3
  // components a pixel (what a colour JPEG decodes to).
  const std::uint64_t pixels = std::uint64_t(header.width) * header.height;
  const Size content = ContentSize(options.shape, reshaping.shown);
  const Size shaped = ShapedSize(options.shape, reshaping.shown);
  if (reshaping.orientation != 1) reshaping.extra_bytes += 3 * pixels;
  if (shaped != reshaping.shown) {
    reshaping.extra_bytes +=
        std::uint64_t(content.width) * reshaping.shown.height * 3 * 4 +
        std::uint64_t(shaped.width) * shaped.height * 3;
  }
  return reshaping;
}

// Whether the default mode's picture keeps the source's pixels where they are: a JPEG
// that its shape leaves as shown and that is within the cap. Only such a picture may
// be stored as it came or have its caption written into its own coefficients (and
// that only when it is not turned for display, or the caption would lie on its side);
// every other picture is decoded, turned, shaped, drawn on and encoded again.
bool KeepsItsPixels(std::string_view bytes, PictureFormat format,
                    const Reshaping& reshaping, const StampOptions& options) {
  return format == PictureFormat::kJpeg &&
         !ShapeChangesPicture(options.shape, reshaping.shown) &&
         (options.max_file_bytes == 0 || bytes.size() <= options.max_file_bytes);
}

// The default mode's picture from its decoded `raster`, into `bytes` (which hold the
// source): a picture that keeps its pixels and gets no caption keeps its own bytes
// (checked to decode whole by the caller), Exif orientation included; any other is
// turned as shown, shaped, drawn on and encoded.
base::Result<StampWay> MakeNewPicture(std::string& bytes, PictureFormat format,
                                      const Reshaping& reshaping,
                                      const CaptionStyle& style,
                                      const StampOptions& options, Raster raster) {
  const Size shown = reshaping.shown;
  StampNotes notes{.width = shown.width, .height = shown.height};
  if (!DrawsSomething(style) && KeepsItsPixels(bytes, format, reshaping, options)) {
    if (options.notes) *options.notes = notes;
    return StampWay::kAsItCame;
  }
  std::string().swap(bytes);
  const Size shaped = ShapedSize(options.shape, shown);
  if (reshaping.orientation != 1)
    raster = Orient(std::move(raster), reshaping.orientation);
  if (shaped != shown) raster = ShapePicture(raster, options.shape);
  base::Result<CaptionDrawn> drawn = DrawStyledCaption(style, raster);
  if (!drawn) return std::unexpected(drawn.error());
  notes.caption_shortened = drawn->shortened;
  base::Result<CappedJpeg> encoded = EncodeCappedJpeg(raster, options.max_file_bytes);
  if (!encoded) return std::unexpected(encoded.error());
  notes.quality = encoded->quality;
  notes.over_file_size = !encoded->fits;
  bytes = std::move(encoded->bytes);
  if (options.notes) *options.notes = notes;
  return StampWay::kReencoded;
}

}  // namespace

void SetCaptionDpi(int dpi) {
  if (dpi >= 1) caption_dpi.store(dpi, std::memory_order_relaxed);
}

int CaptionDpi() { return caption_dpi.load(std::memory_order_relaxed); }

int CaptionEmHeight() { return MulDiv(kCaptionPoints, CaptionDpi(), 72); }

base::Result<void> DrawCaption(const std::string& caption, Raster& raster) {
  base::Result<std::shared_ptr<const CoverageMask>> mask =
      RenderCaption(CodePoints(text::AnsiToUtf8(caption)), CaptionEmHeight());
  if (!mask) return std::unexpected(mask.error());
  // Integer division truncates toward zero, which the placement rule asks for: a
  // picture 500 wide puts the cell at -15, one 1 high at -14.
  const int x = (raster.width - kBoxWidth) / 2;
  const int y = (raster.height - kBoxHeight) / 2;
  BlendCoverage(**mask, x, y, kCaptionColour, raster);
  return {};
}

namespace {

// A picture's pixels that the coefficient path decodes at most: the rows of the
// caption's extent and of the MCUs around it, 16 pixels at each end at the most.
std::uint64_t BandPixels(const PlacedCaption& placed, int width, int height) {
  const CaptionDrawn& drawn = placed.drawn;
  const std::int64_t rows =
      std::clamp<std::int64_t>(std::int64_t(drawn.bottom) - drawn.top + 32, 0, height);
  return std::uint64_t(rows) * std::uint64_t(width);
}

// The JPEG in `bytes` with `placed` written into its own coefficients, or, with
// nothing to draw, as it came (its coefficients read whole show that it is whole).
// Fails where the coefficients cannot be read or kept; `bytes` then stays as it was.
base::Result<StampedPicture> StampCoefficientsOf(std::string& bytes,
                                                 const PlacedCaption* placed,
                                                 const DecodeOptions& decode) {
  base::Result<JpegCoefficients> coefficients = ReadJpegCoefficients(bytes, decode);
  if (!coefficients) return std::unexpected(coefficients.error());
  if (placed == nullptr) return StampedPicture{std::move(bytes), StampWay::kAsItCame};
  StampCoefficients(*placed, *coefficients);
  base::Result<std::string> written = WriteJpegCoefficients(*coefficients);
  if (!written) return std::unexpected(written.error());
  return StampedPicture{std::move(*written), StampWay::kCoefficients};
}

}  // namespace

base::Result<std::string> StampPicture(std::string bytes, const std::string& caption,
                                       const StampOptions& options) {
  base::Result<StampedPicture> stamped =
      StampPictureWay(std::move(bytes), caption, options);
  if (!stamped) return std::unexpected(stamped.error());
  return std::move(stamped->bytes);
}

base::Result<StampedPicture> StampPictureWay(std::string bytes,
                                             const std::string& caption,
                                             const StampOptions& options) {
  PictureDecodeOptions decode;
  decode.max_pixels = options.max_pixels;
  decode.gray_palette_colors = kGrayPaletteColors;
  decode.fail_when_truncated = !options.legacy || options.refuse_cut_short;
  // Legacy hands everything to libjpeg, which names what it rejects.
  PictureFormat format = PictureFormat::kJpeg;
  if (!options.legacy) {
    base::Result<PictureFormat> sniffed = SniffPictureFormat(bytes);
    if (!sniffed) return std::unexpected(sniffed.error());
    format = *sniffed;
  }
  base::Result<PictureHeader> header = ReadPictureHeader(bytes, format, decode);
  if (!header) return std::unexpected(header.error());
  if (header->width > kMaxJpegSide || header->height > kMaxJpegSide) {
    return base::Fail(base::ErrorCode::kTooLarge,
                      std::string("a ") + FormatName(format) + " of " +
                          std::to_string(header->width) + " x " +
                          std::to_string(header->height) +
                          " pixels: a JPEG holds at most 65500 a side",
                      base::Cause::kTooLarge);
  }
  const std::uint64_t pixels = std::uint64_t(header->width) * header->height;
  if (pixels > kPixelsAnyFileMayHold &&
      pixels / options.max_pixels_per_byte >= bytes.size()) {
    return base::Fail(base::ErrorCode::kTooLarge,
                      std::string("a ") + FormatName(format) + " of " +
                          std::to_string(header->width) + " x " +
                          std::to_string(header->height) + " pixels in " +
                          std::to_string(bytes.size()) + " bytes: more than " +
                          std::to_string(options.max_pixels_per_byte) + " pixels a byte",
                      base::Cause::kTooLarge);
  }
  const CaptionStyle style =
      options.style ? *options.style : DefaultCaptionStyle(text::AnsiToUtf8(caption));
  // Today's JPEGs keep their own coefficients wherever the caption does not fall. A
  // style that cannot be placed (no font) goes the decoding way, to fail there as it
  // always has.
  const bool draws = DrawsSomething(style);
  const Reshaping reshaping =
      options.legacy ? Reshaping{} : ReshapingOf(bytes, format, *header, options);
  const bool keep_coefficients = !options.legacy &&
                                 KeepsItsPixels(bytes, format, reshaping, options) &&
                                 (!draws || reshaping.orientation == 1);
  std::optional<PlacedCaption> placed;
  if (keep_coefficients && draws) {
    if (base::Result<PlacedCaption> place =
            PlaceStyledCaption(style, header->width, header->height)) {
      placed = std::move(*place);
    }
  }
  // The decode's own peak, then the encoder's output growing beside the raster: a
  // quality-90 picture stays well under 2 bytes a pixel. The coefficient path holds
  // the coefficients, the source and what it writes, and a few planes of the band.
  std::uint64_t need = header->decode_bytes + 2 * pixels + reshaping.extra_bytes;
  if (placed) {
    need = std::max(need, header->coefficient_bytes + 2 * bytes.size() +
                              16 * BandPixels(*placed, header->width, header->height));
  }
  const DecodeBudget::Reservation reservation =
      SharedDecodeBudget().Reserve(need, options.product);
  if (keep_coefficients && (!draws || placed)) {
    DecodeOptions jpeg;
    jpeg.max_pixels = decode.max_pixels;
    jpeg.fail_when_truncated = decode.fail_when_truncated;
    // Whatever the coefficients cannot do, the decoding way does, or fails at; so
    // does a caption that takes the picture past the cap.
    base::Result<StampedPicture> kept =
        StampCoefficientsOf(bytes, placed ? &*placed : nullptr, jpeg);
    if (kept &&
        (options.max_file_bytes == 0 || kept->bytes.size() <= options.max_file_bytes)) {
      if (options.notes) {
        *options.notes = {.width = reshaping.shown.width,
                          .height = reshaping.shown.height,
                          .quality = 0,
                          .over_file_size = false,
                          .caption_shortened = placed && placed->drawn.shortened};
      }
      return kept;
    }
  }
  base::Result<Raster> raster = DecodePicture(bytes, format, decode);
  if (!raster) return std::unexpected(raster.error());
  if (options.legacy) {
    std::string().swap(bytes);
    if (base::Result<void> drawn = DrawCaption(caption, *raster); !drawn) {
      return std::unexpected(drawn.error());
    }
    base::Result<std::string> encoded = EncodeJpeg(*raster, kQuality);
    if (!encoded) return std::unexpected(encoded.error());
    return StampedPicture{std::move(*encoded), StampWay::kReencoded};
  }
  base::Result<StampWay> made =
      MakeNewPicture(bytes, format, reshaping, style, options, std::move(*raster));
  if (!made) return std::unexpected(made.error());
  return StampedPicture{std::move(bytes), *made};
}

}  // namespace imaging
