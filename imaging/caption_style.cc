#include "imaging/caption_style.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "imaging/caption_font.h"
#include "imaging/picture_file.h"
#include "imaging/png_codec.h"
#include "text/code_page.h"

namespace imaging {
namespace {

constexpr int kEmPer800 = 27;
constexpr int kMarginPercent = 3;
constexpr int kMaxEm = 1000;
constexpr int kMaxLogoSide = 4096;

bool HasText(std::string_view utf8) {
  return utf8.find_first_not_of(" \t\r\n") != std::string_view::npos;
}

// The logo at `width` x `height`, each pixel the average of the source pixels it
// covers, weighted by their alpha so that transparent pixels lend no colour.
Raster Resample(const Raster& logo, int width, int height) {
  Raster out{
      width, height, 4, std::vector<unsigned char>(std::size_t(width) * height * 4), {}};
  for (int y = 0; y < height; ++y) {
    const int top = int(std::int64_t(y) * logo.height / height);
    const int bottom =
        std::max(top + 1, int((std::int64_t(y) + 1) * logo.height / height));
    for (int x = 0; x < width; ++x) {
      const int left = int(std::int64_t(x) * logo.width / width);
      const int right =
          std::max(left + 1, int((std::int64_t(x) + 1) * logo.width / width));
      std::uint64_t sum[4] = {};
      for (int sy = top; sy < bottom; ++sy) {
        for (int sx = left; sx < right; ++sx) {
          const unsigned char* p = &logo.pixels[(std::size_t(sy) * logo.width + sx) * 4];
          for (int k = 0; k < 3; ++k) sum[k] += std::uint64_t(p[k]) * p[3];
          sum[3] += p[3];
        }
      }
      unsigned char* q = &out.pixels[(std::size_t(y) * width + x) * 4];
      const std::uint64_t count = std::uint64_t(bottom - top) * (right - left);
      if (sum[3] != 0) {
        for (int k = 0; k < 3; ++k) q[k] = static_cast<unsigned char>(sum[k] / sum[3]);
      }
      q[3] = static_cast<unsigned char>((sum[3] + count / 2) / count);
    }
  }
  return out;
}

// One try at an em: where text and logo go, in line coordinates whose origin is the
// top-left corner of the character cell at the line's start.
struct Line {
  std::shared_ptr<const RenderedText> text;  // null without text
  int logo_width = 0, logo_height = 0;
  int pen_x = 0;  // where the text starts, right of the logo
  int left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
};

base::Result<Line> LayOut(const CaptionStyle& style, const std::u32string& text, int em) {
  Line line;
  int cell_height = em * 3 / 2;
  if (!text.empty()) {
    base::Result<std::shared_ptr<const RenderedText>> rendered = RenderText(text, em);
    if (!rendered) return std::unexpected(rendered.error());
    line.text = *rendered;
    cell_height = line.text->ascent + line.text->descent;
  }
  bool first = true;
  auto include = [&line, &first](int left, int top, int right, int bottom) {
    if (right <= left || bottom <= top) return;
    if (first) {
      line.left = left, line.top = top, line.right = right, line.bottom = bottom;
      first = false;
      return;
    }
    line.left = std::min(line.left, left);
    line.top = std::min(line.top, top);
    line.right = std::max(line.right, right);
    line.bottom = std::max(line.bottom, bottom);
  };
  if (style.logo && style.logo->width > 0 && style.logo->height > 0) {
    line.logo_height = std::max(1, cell_height);
    line.logo_width =
        std::max(1, int((std::int64_t(style.logo->width) * line.logo_height +
                         style.logo->height / 2) /
                        style.logo->height));
    include(0, 0, line.logo_width, line.logo_height);
    if (line.text) line.pen_x = line.logo_width + std::max(1, em / 3);
  }
  if (line.text && !line.text->mask.coverage.empty()) {
    const CoverageMask& mask = line.text->mask;
    include(line.pen_x + mask.left, mask.top, line.pen_x + mask.left + mask.width,
            mask.top + mask.height);
  }
  return line;
}

}  // namespace

std::u32string CodePoints(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int length = lead < 0x80    ? 1
                       : lead >= 0xF8 ? 0
                       : lead >= 0xF0 ? 4
                       : lead >= 0xE0 ? 3
                       : lead >= 0xC0 ? 2
                                      : 0;
    bool whole = length != 0 && i + length <= utf8.size();
    for (int k = 1; whole && k < length; ++k)
      whole = (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80;
    if (!whole) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    char32_t code_point = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      code_point = (code_point << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    out.push_back(code_point);
    i += length;
  }
  return out;
}

bool DrawsSomething(const CaptionStyle& style) {
  return HasText(style.text) || style.logo != nullptr;
}

CaptionStyle DefaultCaptionStyle(std::string_view gbk_caption) {
  CaptionStyle style;
  style.text = text::AnsiToUtf8(std::string(gbk_caption));
  return style;
}

struct CaptionLayout {
  Line line;
  std::shared_ptr<const Raster> logo;
  Rgb colour;
  int x = 0, y = 0;  // where the line's origin lands on the picture
  unsigned alpha = 255;
};

base::Result<PlacedCaption> PlaceStyledCaption(const CaptionStyle& style, int width,
                                               int height) {
  PlacedCaption placed;
  const std::u32string text = HasText(style.text) ? CodePoints(style.text) : U"";
  if (text.empty() && !style.logo) return placed;
  const int shorter = std::min(width, height);
  const int percent = std::clamp(style.size_percent, 25, 400);
  const int automatic =
      int((std::int64_t(kEmPer800) * shorter * percent + 40'000) / 80'000);
  int em = std::clamp(automatic, kMinCaptionEm, kMaxEm);
  const int margin = std::max(1, (shorter * kMarginPercent + 50) / 100);
  const int room_width = width - 2 * margin;
  const int room_height = height - 2 * margin;
  if (room_width < 1 || room_height < 1) return placed;

  // Hinting makes the extent grow unevenly with the em, so the estimate from one try
  // is checked by the next until the line fits.
  Line line;
  for (;;) {
    base::Result<Line> tried = LayOut(style, text, em);
    if (!tried) return std::unexpected(tried.error());
    line = std::move(*tried);
    const int line_width = line.right - line.left, line_height = line.bottom - line.top;
    if (line.empty() || (line_width <= room_width && line_height <= room_height)) break;
    if (em == 1) return placed;  // no room for any caption
    const double shrink =
        std::min(double(room_width) / line_width, double(room_height) / line_height);
    em = std::clamp(int(em * shrink), 1, em - 1);
  }
  CaptionDrawn& drawn = placed.drawn;
  if (line.text) drawn.missing = line.text->missing;
  if (line.empty()) return placed;

  const int line_width = line.right - line.left, line_height = line.bottom - line.top;
  const int left = (width - line_width) / 2;
  const int top = style.position == CaptionPosition::kTop ? margin
                  : style.position == CaptionPosition::kBottom
                      ? height - margin - line_height
                      : (height - line_height) / 2;
  if (line.text) {
    drawn.em = em;
    drawn.glyphs = line.text->glyphs;
  }
  drawn.left = left;
  drawn.top = top;
  drawn.right = left + line_width;
  drawn.bottom = top + line_height;
  auto layout = std::make_shared<CaptionLayout>();
  layout->x = left - line.left;
  layout->y = top - line.top;
  layout->line = std::move(line);
  layout->logo = style.logo;
  layout->colour = style.colour;
  layout->alpha = unsigned(std::clamp(style.opacity, 1, 100) * 255 + 50) / 100;
  placed.layout = std::move(layout);
  return placed;
}

void DrawPlacedCaption(const PlacedCaption& placed, int left, int top, Raster& raster) {
  if (!placed.layout) return;
  const CaptionLayout& layout = *placed.layout;
  const Line& line = layout.line;
  const int x = layout.x - left, y = layout.y - top;
  if (line.logo_width > 0) {
    const Raster logo = Resample(*layout.logo, line.logo_width, line.logo_height);
    BlendPicture(logo, x, y, layout.alpha, raster);
  }
  if (line.text) {
    BlendCoverage(line.text->mask, x + line.pen_x, y, layout.colour, raster,
                  layout.alpha);
  }
}

base::Result<CaptionDrawn> DrawStyledCaption(const CaptionStyle& style, Raster& raster) {
  base::Result<PlacedCaption> placed =
      PlaceStyledCaption(style, raster.width, raster.height);
  if (!placed) return std::unexpected(placed.error());
  DrawPlacedCaption(*placed, 0, 0, raster);
  return std::move(placed->drawn);
}

base::Result<std::u32string> MissingCharacters(std::string_view utf8) {
  base::Result<std::shared_ptr<const RenderedText>> rendered =
      RenderText(CodePoints(utf8), kEmPer800);
  if (!rendered) return std::unexpected(rendered.error());
  return (*rendered)->missing;
}

base::Result<std::shared_ptr<const Raster>> LoadLogo(const std::string& path) {
  base::Result<std::string> bytes = ReadPictureFile(path);
  if (!bytes) return std::unexpected(bytes.error());
  base::Result<PictureHeader> header =
      ReadPngHeader(*bytes, std::uint64_t(kMaxLogoSide) * kMaxLogoSide);
  if (!header) return std::unexpected(header.error());
  if (header->width > kMaxLogoSide || header->height > kMaxLogoSide) {
    return base::Fail(base::ErrorCode::kTooLarge,
                      "a logo of more than 4096 pixels a side", base::Cause::kTooLarge);
  }
  base::Result<Raster> logo = DecodePng(*bytes);
  if (!logo) return std::unexpected(logo.error());
  return std::make_shared<const Raster>(std::move(*logo));
}

}  // namespace imaging
