/*
 * Turns a caption style and a picture size into a placed block of text and logo, then blends that
 * block onto pixels. Placement and drawing are separate steps: the first settles em, line breaks
 * and position and freezes them in a shared layout, and the second replays that layout onto a
 * whole picture or a part of it. Fitting works by trial, since each candidate em or line split is
 * rendered and its ink extent measured against the room inside the margins. Coordinates pass
 * through three frames: the block's own, whose origin is the first character cell, then the
 * picture's, then the raster's.
 */
#include "imaging/caption_style.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "imaging/caption_font.h"
#include "imaging/picture_file.h"
#include "imaging/png_codec.h"

namespace imaging {
namespace {

// The em for a shorter side of 800 pixels; MissingCharacters also borrows it as its rendering em.
constexpr int kEmPer800 = 27;
constexpr int kMarginPercent = 3;
// The upper end of the em range that RenderText takes, so a huge picture must be clamped to it.
constexpr int kMaxEm = 1000;
constexpr int kMaxLogoSide = 4096;

// Works on bytes with the same four blanks as IsBlank. That is sound in UTF-8, where bytes below
// 0x80 do not occur inside a longer sequence.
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
    // When enlarging, the range can come out empty, so at least one row is taken: 20 rows drawn as
    // 40 give y = 0 the range 0..0, widened to 0..1. Shrinking 20 rows to 8 gives y = 1 rows 2 to
    // 4. The range stays inside the logo, because top is at most its last row.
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
          // Colours are summed premultiplied and divided by the alpha sum later. An opaque blue
          // pixel beside a fully transparent white one yields pure blue at alpha (255 + 1) / 2 =
          // 128.
          for (int k = 0; k < 3; ++k) sum[k] += std::uint64_t(p[k]) * p[3];
          sum[3] += p[3];
        }
      }
      unsigned char* q = &out.pixels[(std::size_t(y) * width + x) * 4];
      const std::uint64_t count = std::uint64_t(bottom - top) * (right - left);
      // A wholly transparent area would divide by zero; its colour stays at the 0 the buffer was
      // filled with.
      if (sum[3] != 0) {
        for (int k = 0; k < 3; ++k) q[k] = static_cast<unsigned char>(sum[k] / sum[3]);
      }
      q[3] = static_cast<unsigned char>((sum[3] + count / 2) / count);
    }
  }
  return out;
}

// One try at an em: where text and logo go, in block coordinates whose origin is the
// top-left corner of the first line's character cell. Lines stand one character cell
// below each other, each centred on the widest, the logo left of them all.
struct Block {
  std::vector<std::shared_ptr<const RenderedText>> lines;  // empty without text
  // Runs parallel to `lines`: DrawPlacedCaption indexes both with the same k.
  std::vector<int> line_x;                                 // where each line's pen starts
  int em = 0;
  int cell_height = 0;
  int logo_width = 0, logo_height = 0, logo_top = 0;
  // The union of the logo box and the ink, not of the character cells. Its left and top need not
  // be 0, which is why PlaceStyledCaption subtracts them when it positions the block.
  int left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return right <= left || bottom <= top; }
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

// Renders the lines first, because the logo's size depends on their cell height, then sets the
// logo, and last centres the lines on the widest. Fails only when RenderText does, so a logo alone
// needs no font.
base::Result<Block> LayOut(const CaptionStyle& style,
                           const std::vector<std::u32string>& lines, int em) {
  Block block;
  block.em = em;
  // Stands in for the cell height when no line supplies one: a logo alone at em 27 is 40 pixels
  // high.
  block.cell_height = em * 3 / 2;
  for (const std::u32string& line : lines) {
    base::Result<std::shared_ptr<const RenderedText>> rendered = RenderText(line, em);
    if (!rendered) return std::unexpected(rendered.error());
    block.lines.push_back(*rendered);
    block.cell_height = (*rendered)->ascent + (*rendered)->descent;
  }
  bool first = true;
  auto include = [&block, &first](int left, int top, int right, int bottom) {
    // Boxes without area are skipped, and the first real one replaces the zeros; otherwise the
    // extent would be stretched to the origin.
    if (right <= left || bottom <= top) return;
    if (first) {
      block.left = left, block.top = top, block.right = right, block.bottom = bottom;
      first = false;
      return;
    }
    block.left = std::min(block.left, left);
    block.top = std::min(block.top, top);
    block.right = std::max(block.right, right);
    block.bottom = std::max(block.bottom, bottom);
  };
  int pen_x = 0;
  if (style.logo && style.logo->width > 0 && style.logo->height > 0) {
    // The width follows the logo's proportions, rounded to nearest: a 40 x 20 logo in a cell 40
    // high becomes (40 * 40 + 10) / 20 = 80 wide.
    block.logo_height = std::max(1, block.cell_height);
    block.logo_width =
        std::max(1, int((std::int64_t(style.logo->width) * block.logo_height +
                         style.logo->height / 2) /
                        style.logo->height));
    // The text starts a third of an em right of the logo: 80 + 9 = 89 at em 27. A logo alone gets
    // no gap, which would put it off centre.
    if (!lines.empty()) pen_x = block.logo_width + std::max(1, em / 3);
    // Beside two lines, the logo stands between them.
    block.logo_top =
        (int(std::max<std::size_t>(1, lines.size())) - 1) * block.cell_height / 2;
    include(0, block.logo_top, block.logo_width, block.logo_top + block.logo_height);
  }
  int widest = 0;
  for (const auto& line : block.lines) {
    if (!line->mask.coverage.empty())
      widest = std::max(widest, line->mask.left + line->mask.width);
  }
  for (std::size_t k = 0; k < block.lines.size(); ++k) {
    const CoverageMask& mask = block.lines[k]->mask;
    const int reach = mask.coverage.empty() ? 0 : mask.left + mask.width;
    // Lines reaching 100 and 60 pixels start 0 and 20 pixels in. The entry is added before the
    // test for ink so that line_x keeps one value for each line.
    block.line_x.push_back(pen_x + (widest - reach) / 2);
    if (mask.coverage.empty()) continue;
    const int x = block.line_x.back(), y = int(k) * block.cell_height;
    include(x + mask.left, y + mask.top, x + mask.left + mask.width,
            y + mask.top + mask.height);
  }
  return block;
}

// The room the caption may take inside the margins.
struct Room {
  int width = 0, height = 0;
  bool Holds(const Block& block) const {
    // An empty block fits any room. This also keeps FitDown from dividing by a zero width or
    // height.
    return block.empty() || (block.width() <= width && block.height() <= height);
  }
};

// The block at the largest em from `em` down to `floor` that the room holds; the
// hinted extent grows unevenly with the em, so each estimate is checked by a try.
// nullopt when even `floor` does not fit.
base::Result<std::optional<Block>> FitDown(const CaptionStyle& style,
                                           const std::vector<std::u32string>& lines,
                                           int em, int floor, Room room) {
  // The outer error means that rendering failed, the inner nullopt that the block is too big. The
  // em drops by at least one each round, so the loop ends.
  for (;;) {
    base::Result<Block> tried = LayOut(style, lines, em);
    if (!tried) return std::unexpected(tried.error());
    if (room.Holds(*tried)) return std::optional<Block>(std::move(*tried));
    if (em <= floor) return std::optional<Block>();
    const double shrink = std::min(double(room.width) / tried->width(),
                                   double(room.height) / tried->height());
    // A block 900 wide at em 27 in a room of 752 is tried next at 22. The check above guarantees
    // em > floor, which keeps the clamp's bounds in order.
    em = std::clamp(int(em * shrink), floor, em - 1);
  }
}

bool IsBlank(char32_t c) { return c == U' ' || c == U'\t' || c == U'\r' || c == U'\n'; }

std::u32string Trimmed(std::u32string_view text) {
  std::size_t first = 0, last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return std::u32string(text.substr(first, last - first));
}

// `text` cut in two near its middle, at the blank nearest to it when there is one.
std::vector<std::u32string> TwoLines(const std::u32string& text) {
  const std::size_t middle = text.size() / 2;
  std::size_t cut = middle;
  // Searches outward from the middle, and at equal distance the blank on the right wins. Without
  // any blank the cut stays at the middle, so "abcdef" becomes "abc" and "def".
  for (std::size_t step = 0; step <= middle; ++step) {
    if (middle + step < text.size() && IsBlank(text[middle + step])) {
      cut = middle + step;
      break;
    }
    if (step <= middle && IsBlank(text[middle - step])) {
      cut = middle - step;
      break;
    }
  }
  std::vector<std::u32string> lines = {Trimmed(std::u32string_view(text).substr(0, cut)),
                                       Trimmed(std::u32string_view(text).substr(cut))};
  // A single character is cut at 0 and leaves one line, which tells the caller that there is no
  // two-line form.
  std::erase_if(lines, [](const std::u32string& line) { return line.empty(); });
  return lines;
}

// As much of `text` as `count` lines at `em` hold, each line filled in turn, the last
// ending in an ellipsis when text is left over (`cut` then set). Empty when not even
// one character fits.
base::Result<std::vector<std::u32string>> Shortened(const CaptionStyle& style,
                                                    std::u32string_view text, int count,
                                                    int em, Room room, bool& cut) {
  std::vector<std::u32string> lines;
  std::u32string_view rest = text;
  for (int k = 0; k < count && !rest.empty(); ++k) {
    const bool last = k + 1 == count;
    auto candidate = [&](std::size_t n) {
      std::u32string line = Trimmed(rest.substr(0, n));
      // The ellipsis is part of what gets measured, so adding it cannot push the finished line out
      // of the room.
      if (last && n < rest.size()) line += U'\u2026';
      return line;
    };
    // The longest prefix whose block fits: widths grow with the prefix.
    std::size_t low = 0, high = rest.size();
    // Rounding n up makes `low = n` progress and keeps n - 1 from wrapping below 0. With 10
    // characters of which 4 fit, n runs 5, 2, 3, 4.
    while (low < high) {
      const std::size_t n = (low + high + 1) / 2;
      std::vector<std::u32string> tried = lines;
      tried.push_back(candidate(n));
      base::Result<Block> block = LayOut(style, tried, em);
      if (!block) return std::unexpected(block.error());
      if (room.Holds(*block)) {
        low = n;
      } else {
        high = n - 1;
      }
    }
    // Gives up all lines, even ones already filled, and leaves `cut` untouched; the caller then
    // tries one line fewer.
    if (low == 0) return std::vector<std::u32string>();
    lines.push_back(candidate(low));
    // Blanks at the break are dropped, so they neither open the next line nor count as text left
    // out.
    rest = rest.substr(low);
    while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
  }
  cut = !rest.empty();
  return lines;
}

}  // namespace

std::u32string CodePoints(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // Continuation bytes (0x80 to 0xBF) and leads from 0xF8 up cannot start a character and get
    // length 0.
    const int length = lead < 0x80    ? 1
                       : lead >= 0xF8 ? 0
                       : lead >= 0xF0 ? 4
                       : lead >= 0xE0 ? 3
                       : lead >= 0xC0 ? 2
                                      : 0;
    bool whole = length != 0 && i + length <= utf8.size();
    for (int k = 1; whole && k < length; ++k)
      whole = (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80;
    // Only one byte is skipped, so decoding resumes at the next possible lead: 0xE5 followed by
    // "a" gives U+FFFD and then "a".
    if (!whole) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    // The mask strips the lead's length bits. E5 AE 98 starts as 5, becomes 0x16E and then 0x5B98.
    // ASCII is taken unmasked, since the shift would cost it a bit.
    char32_t code_point = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      code_point = (code_point << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    out.push_back(code_point);
    i += length;
  }
  return out;
}

// Judges the style alone; a picture without room for the caption still gets nothing drawn.
bool DrawsSomething(const CaptionStyle& style) {
  return HasText(style.text) || style.logo != nullptr;
}

CaptionStyle DefaultCaptionStyle(std::string_view caption) {
  CaptionStyle style;
  style.text = std::string(caption);
  return style;
}

// The header only declares this type, so Block can stay private to this file.
struct CaptionLayout {
  Block block;
  std::shared_ptr<const Raster> logo;
  Rgb colour;
  int x = 0, y = 0;  // where the block's origin lands on the picture
  unsigned alpha = 255;
};

base::Result<PlacedCaption> PlaceStyledCaption(const CaptionStyle& style, int width,
                                               int height) {
  PlacedCaption placed;
  CaptionDrawn& drawn = placed.drawn;
  const std::u32string text = HasText(style.text) ? Trimmed(CodePoints(style.text)) : U"";
  // Returns before any font is touched, so an empty style succeeds on a machine without one.
  if (text.empty() && !style.logo) return placed;
  const int shorter = std::min(width, height);
  // The em is rounded to nearest: a shorter side of 1000 gives 33.75, hence 34, and 750 gives
  // 25.3, hence 25.
  const int percent = std::clamp(style.size_percent, 25, 400);
  const int automatic =
      int((std::int64_t(kEmPer800) * shorter * percent + 40'000) / 80'000);
  const int em = std::clamp(automatic, kMinCaptionEm, kMaxEm);
  const int margin = std::max(1, (shorter * kMarginPercent + 50) / 100);
  const Room room{width - 2 * margin, height - 2 * margin};
  if (room.width < 1 || room.height < 1) return placed;

  // A caption too long for one readable line goes on two; too long for two it is
  // shortened at the readable em. Only a picture too small for one readable line
  // gets a smaller em.
  std::vector<std::u32string> lines;
  if (!text.empty()) lines.push_back(text);
  base::Result<std::optional<Block>> fitted =
      FitDown(style, lines, em, kMinCaptionEm, room);
  if (fitted && !*fitted && lines.size() == 1) {
    lines = TwoLines(text);
    if (lines.size() == 2) fitted = FitDown(style, lines, em, kMinCaptionEm, room);
  }
  // Two lines are tried before one, because a wide, low picture may hold only one. An error in
  // `fitted` ends the loop and is returned below.
  for (int count = 2; fitted && !*fitted && !text.empty() && count >= 1; --count) {
    bool left_out = false;
    base::Result<std::vector<std::u32string>> cut =
        Shortened(style, text, count, kMinCaptionEm, room, left_out);
    if (!cut) return std::unexpected(cut.error());
    if (cut->empty()) continue;
    lines = std::move(*cut);
    drawn.shortened = left_out;
    // Shortened returns only the strings, so their block is laid out again at the one em they were
    // measured at.
    fitted = FitDown(style, lines, kMinCaptionEm, kMinCaptionEm, room);
  }
  if (fitted && !*fitted) {
    // The last resort drops any shortening and shrinks the whole text on one line, down to em 1. A
    // logo without text also comes here when it does not fit at the minimum em.
    lines.assign(text.empty() ? 0 : 1, text);
    drawn.shortened = false;
    fitted = FitDown(style, lines, kMinCaptionEm, 1, room);
  }
  if (!fitted) return std::unexpected(fitted.error());
  if (!*fitted) return PlacedCaption{};  // no room for any caption
  const Block& block = **fitted;
  for (const auto& line : block.lines) {
    for (char32_t c : line->missing) {
      // Each line reports its own missing characters, so one that occurs in both lines has to be
      // filtered here.
      if (drawn.missing.find(c) == std::u32string::npos) drawn.missing.push_back(c);
    }
  }
  // Nothing drew ink: the missing characters are still reported, while the layout stays null.
  if (block.empty()) {
    drawn.shortened = false;
    return placed;
  }

  const int left = (width - block.width()) / 2;
  const int top = style.position == CaptionPosition::kTop ? margin
                  : style.position == CaptionPosition::kBottom
                      ? height - margin - block.height()
                      : (height - block.height()) / 2;
  for (const auto& line : block.lines) drawn.glyphs += line->glyphs;
  if (!block.lines.empty()) {
    drawn.em = block.em;
    drawn.lines = int(block.lines.size());
  }
  drawn.left = left;
  drawn.top = top;
  drawn.right = left + block.width();
  drawn.bottom = top + block.height();
  auto layout = std::make_shared<CaptionLayout>();
  // Shifts the origin so that the ink, not the pen, lands on `left`: ink starting at 2 and due at
  // 100 puts the origin at 98.
  layout->x = left - block.left;
  layout->y = top - block.top;
  // `block` refers to the object moved from here, so everything read from its lines must come
  // earlier.
  layout->block = std::move(**fitted);
  layout->logo = style.logo;
  layout->colour = style.colour;
  // Percent to 0..255, rounded: 50 gives 12800 / 100 = 128, 100 gives 255 and 1 gives 3.
  layout->alpha = unsigned(std::clamp(style.opacity, 1, 100) * 255 + 50) / 100;
  placed.layout = std::move(layout);
  return placed;
}

void DrawPlacedCaption(const PlacedCaption& placed, int left, int top, Raster& raster) {
  if (!placed.layout) return;
  const CaptionLayout& layout = *placed.layout;
  const Block& block = layout.block;
  // From picture to raster coordinates: a caption at column 300, on a part that starts at column
  // 256, is drawn at 44.
  const int x = layout.x - left, y = layout.y - top;
  if (block.logo_width > 0) {
    const Raster logo = Resample(*layout.logo, block.logo_width, block.logo_height);
    BlendPicture(logo, x, y + block.logo_top, layout.alpha, raster);
  }
  for (std::size_t k = 0; k < block.lines.size(); ++k) {
    BlendCoverage(block.lines[k]->mask, x + block.line_x[k],
                  y + int(k) * block.cell_height, layout.colour, raster, layout.alpha);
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
  // Goes through the same renderer as drawing does, so both agree on what is missing.
  base::Result<std::shared_ptr<const RenderedText>> rendered =
      RenderText(CodePoints(utf8), kEmPer800);
  if (!rendered) return std::unexpected(rendered.error());
  return (*rendered)->missing;
}

base::Result<std::shared_ptr<const Raster>> LoadLogo(const std::string& path) {
  base::Result<std::string> bytes = ReadPictureFile(path);
  if (!bytes) return std::unexpected(bytes.error());
  // The header is checked before decoding, so an oversized logo is refused before its pixels are
  // unpacked.
  base::Result<PictureHeader> header =
      ReadPngHeader(*bytes, std::uint64_t(kMaxLogoSide) * kMaxLogoSide);
  if (!header) return std::unexpected(header.error());
  // The area alone does not bound the sides: 8192 x 2048 has exactly as many pixels as 4096 x
  // 4096.
  if (header->width > kMaxLogoSide || header->height > kMaxLogoSide) {
    return base::Fail(base::ErrorCode::kTooLarge,
                      "a logo of more than 4096 pixels a side", base::Cause::kTooLarge);
  }
  base::Result<Raster> logo = DecodePng(*bytes);
  if (!logo) return std::unexpected(logo.error());
  return std::make_shared<const Raster>(std::move(*logo));
}

}  // namespace imaging
