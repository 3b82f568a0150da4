#include "imaging/stamp_caption.h"

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "imaging/caption_font.h"
#include "imaging/caption_style.h"
#include "imaging/coverage_mask.h"
#include "imaging/decode_budget.h"
#include "imaging/decode_picture.h"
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
  const DecodeBudget::Reservation reservation =
      SharedDecodeBudget().Reserve(header->decode_bytes + 2 * pixels, options.product);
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
  // Nothing to draw: a JPEG keeps its own bytes, checked above to decode whole.
  if (!DrawsSomething(style) && format == PictureFormat::kJpeg) return bytes;
  std::string().swap(bytes);
  if (base::Result<CaptionDrawn> drawn = DrawStyledCaption(style, *raster); !drawn) {
    return std::unexpected(drawn.error());
  }
  return EncodeJpeg(*raster, kQuality);
}

}  // namespace imaging
