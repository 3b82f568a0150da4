// imaging/caption_style.h: the seller's caption, the way the default reading stamps
// it: any Unicode text (fallback faces for what the caption face lacks), an optional
// logo beside it or alone, sized from the picture itself, never from the screen, so
// that every front end stamps the same bytes.
//
// Size: the em is 27 pixels per 800 pixels of the picture's shorter side (times the
// style's size percent), never below kMinCaptionEm; then it shrinks until the
// caption's measured extent, logo included, lies inside the picture with a margin of
// 3 % of the shorter side on every edge, but not below kMinCaptionEm: a text too long
// for one line at that em is set in two (cut at the blank nearest its middle, else at
// its middle character), and one too long for two is shortened at that em, an
// ellipsis ending it. Only a picture with no room for one character at kMinCaptionEm
// gets a smaller em, one line as long as the text. Placement: centred across on that
// extent; down the picture centred (middle), or against the top or bottom margin.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "imaging/coverage_mask.h"
#include "imaging/raster.h"

namespace imaging {

enum class CaptionPosition { kMiddle, kTop, kBottom };

// A readable em on a picture that has room for it.
inline constexpr int kMinCaptionEm = 12;

struct CaptionStyle {
  std::string text;  // UTF-8; blanks only or empty: no text
  Rgb colour{255, 0, 0};
  CaptionPosition position = CaptionPosition::kMiddle;
  int opacity = 100;       // percent, 1..100; the logo's alpha is multiplied by it
  int size_percent = 100;  // of the automatic em, 25..400
  // 4 components, straight alpha (a decoded PNG); null: no logo. Shown left of the
  // text, as high as the text's character cell.
  std::shared_ptr<const Raster> logo;
};

// Whether `style` draws anything: a text of more than blanks, or a logo.
bool DrawsSomething(const CaptionStyle& style);

// `caption` (UTF-8, normally harvest::CaptionText) in the default style.
CaptionStyle DefaultCaptionStyle(std::string_view caption);

// What DrawStyledCaption drew, for tests and the settings preview.
struct CaptionDrawn {
  int em = 0;              // the em the text was drawn at; 0 without text
  int lines = 0;           // lines of text: 2 when one readable line was too long
  // Part of the text was left out, an ellipsis in its place: even two lines at the
  // readable em did not hold it all.
  bool shortened = false;
  int glyphs = 0;          // code points that drew ink, an ellipsis included
  std::u32string missing;  // code points no installed face can draw (left out)
  // The extent of text and logo as placed, in picture pixels; right and bottom
  // exclusive. All 0 when nothing was drawn.
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Draws `style` onto `raster` (RGB, or a grey palette raster, which takes the palette
// greys nearest to the colours). Fails with kUnsupported when the style has text and
// no caption font can be loaded. Any thread, several at once.
base::Result<CaptionDrawn> DrawStyledCaption(const CaptionStyle& style, Raster& raster);

// The same drawing in two steps, for drawing onto part of a picture: where the
// caption goes on a picture of `width` x `height`, then the drawing.
struct CaptionLayout;
struct PlacedCaption {
  CaptionDrawn drawn;  // what drawing it draws, as DrawStyledCaption reports it
  std::shared_ptr<const CaptionLayout> layout;  // null when it draws nothing
};
// Fails like DrawStyledCaption. The result keeps the style's logo; it never changes,
// and any thread may draw it, several at once.
base::Result<PlacedCaption> PlaceStyledCaption(const CaptionStyle& style, int width,
                                               int height);
// Draws `placed` onto `raster` (as DrawStyledCaption takes it), which holds the
// picture's pixels from column `left` and row `top` on: the picture it was placed for,
// or a part of it. Whatever falls outside `raster` is left out.
void DrawPlacedCaption(const PlacedCaption& placed, int left, int top, Raster& raster);

// Code points of `utf8` that no installed face can draw, each once. Fails like
// DrawStyledCaption. Any thread.
base::Result<std::u32string> MissingCharacters(std::string_view utf8);

// The logo file at `path`: a PNG, kept with its transparency, at most 4096 pixels a
// side. Fails with kIo when the file cannot be read, kDecode when it is no PNG,
// kTooLarge past the bound.
base::Result<std::shared_ptr<const Raster>> LoadLogo(const std::string& path);

// Well-formed UTF-8 as code points; a broken sequence becomes U+FFFD.
std::u32string CodePoints(std::string_view utf8);

}  // namespace imaging
