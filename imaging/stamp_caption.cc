#include "imaging/stamp_caption.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "imaging/caption_font.h"
#include "imaging/caption_style.h"
#include "imaging/coverage_mask.h"
#include "imaging/decode_budget.h"
#include "imaging/decode_picture.h"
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
  const CaptionStyle style =
      options.style ? *options.style : DefaultCaptionStyle(caption);
  // Today's JPEGs keep their own coefficients wherever the caption does not fall. A
  // style that cannot be placed (no font) goes the decoding way, to fail there as it
  // always has.
  const bool draws = DrawsSomething(style);
  const bool keep_coefficients = !options.legacy && format == PictureFormat::kJpeg;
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
  const std::uint64_t pixels = std::uint64_t(header->width) * header->height;
  std::uint64_t need = header->decode_bytes + 2 * pixels;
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
    // Whatever the coefficients cannot do, the decoding way does, or fails at.
    base::Result<StampedPicture> kept =
        StampCoefficientsOf(bytes, placed ? &*placed : nullptr, jpeg);
    if (kept) return kept;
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
  // Nothing to draw: a JPEG keeps its own bytes, checked above to decode whole.
  if (!draws && format == PictureFormat::kJpeg) {
    return StampedPicture{std::move(bytes), StampWay::kAsItCame};
  }
  std::string().swap(bytes);
  if (base::Result<CaptionDrawn> drawn = DrawStyledCaption(style, *raster); !drawn) {
    return std::unexpected(drawn.error());
  }
  base::Result<std::string> encoded = EncodeJpeg(*raster, kQuality);
  if (!encoded) return std::unexpected(encoded.error());
  return StampedPicture{std::move(*encoded), StampWay::kReencoded};
}

}  // namespace imaging
