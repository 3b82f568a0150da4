// imaging/caption_font.h: the caption face and its rendered text, in place of the
// system's font cache and text drawing. The face is found (FindCaptionFont) and
// loaded once per process; rendered captions are kept, since every picture carries
// the same one.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "imaging/coverage_mask.h"

namespace imaging {

// The face's vertical metrics at one em height, in whole pixels, as a Windows font
// reports them for a font asked for with a negative height: the em (pixels per em)
// equals that height, ascent and descent are the face's Windows ascent and descent
// (OS/2 usWinAscent, usWinDescent) scaled to it and rounded; the character cell is
// ascent + descent high.
struct CaptionMetrics {
  std::string family;
  int em = 0;
  int ascent = 0;
  int descent = 0;
};

// The caption face's metrics at `em` pixels (1..1000). Fails with kUnsupported when
// no caption font is installed or FreeType cannot load it. Any thread.
base::Result<CaptionMetrics> CaptionFontMetrics(int em);

// `text` (Unicode code points) as one coverage mask whose left and top are relative
// to the top-left corner of the character cell: the pen starts at x = 0 on the
// baseline one ascent below it, each glyph advances the pen by its hinted horizontal
// advance in whole pixels, without kerning. Code points the face lacks draw its
// missing-glyph shape. Anti-aliased, 256 levels. Fails like CaptionFontMetrics. Any
// thread; the result is shared and never changes.
base::Result<std::shared_ptr<const CoverageMask>> RenderCaption(std::u32string_view text,
                                                                int em);

// A line of text drawn with fallbacks: each code point from the caption face, or,
// where it lacks the glyph, from the first fallback face that has one
// (FallbackFontsFor), scaled to the same em and standing on the same baseline.
struct RenderedText {
  // Left and top relative to the top-left corner of the caption face's character cell
  // at the pen's start, as RenderCaption's; empty when nothing drew ink.
  CoverageMask mask;
  int ascent = 0;  // the caption face's, at this em
  int descent = 0;
  int glyphs = 0;  // code points that drew ink
  // Code points no installed face can draw, each once in the order met; they are left
  // out, never replaced by another shape.
  std::u32string missing;
};

// `text` (Unicode code points; blanks and controls advance or are skipped as the faces
// say) at `em` pixels (1..1000), glyphs advancing by their hinted advances in whole
// pixels, without kerning or shaping. Fails like CaptionFontMetrics. Any thread; the
// result is shared and never changes.
base::Result<std::shared_ptr<const RenderedText>> RenderText(std::u32string_view text,
                                                             int em);

}  // namespace imaging
