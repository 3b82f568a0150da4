#include "imaging/stamp_caption.h"

#include <atomic>
#include <memory>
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

// The default mode's picture from its decoded `raster`, into `bytes` (which hold the
// source). The one place that decides whether the picture's pixels are made anew:
// a JPEG that gets no caption, keeps its shape as shown and is within the cap keeps
// its own bytes (checked to decode whole by the caller), Exif orientation included.
// Any other picture is turned as shown, shaped, drawn on and encoded.
base::Result<void> MakeNewPicture(std::string& bytes, PictureFormat format,
                                  const Reshaping& reshaping, const CaptionStyle& style,
                                  const StampOptions& options, Raster raster) {
  const Size shown = reshaping.shown;
  StampNotes notes{.width = shown.width, .height = shown.height};
  const bool within_cap =
      options.max_file_bytes == 0 || bytes.size() <= options.max_file_bytes;
  if (!DrawsSomething(style) && format == PictureFormat::kJpeg &&
      !ShapeChangesPicture(options.shape, shown) && within_cap) {
    if (options.notes) *options.notes = notes;
    return {};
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
  return {};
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

base::Result<std::string> StampPicture(std::string bytes, const std::string& caption,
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
  // The decode's own peak, then the encoder's output growing beside the raster: a
  // quality-90 picture stays well under 2 bytes a pixel.
  const std::uint64_t pixels = std::uint64_t(header->width) * header->height;
  const Reshaping reshaping =
      options.legacy ? Reshaping{} : ReshapingOf(bytes, format, *header, options);
  const DecodeBudget::Reservation reservation = SharedDecodeBudget().Reserve(
      header->decode_bytes + 2 * pixels + reshaping.extra_bytes, options.product);
  base::Result<Raster> raster = DecodePicture(bytes, format, decode);
  if (!raster) return std::unexpected(raster.error());
  if (options.legacy) {
    std::string().swap(bytes);
    if (base::Result<void> drawn = DrawCaption(caption, *raster); !drawn) {
      return std::unexpected(drawn.error());
    }
    return EncodeJpeg(*raster, kQuality);
  }
  const CaptionStyle style =
      options.style ? *options.style : DefaultCaptionStyle(caption);
  if (base::Result<void> made =
          MakeNewPicture(bytes, format, reshaping, style, options, std::move(*raster));
      !made) {
    return std::unexpected(made.error());
  }
  return bytes;
}

}  // namespace imaging
