/*
 * Renders caption text into 8-bit coverage masks with FreeType, at a pixel height the caller
 * picks. The free functions at the end go through one process-wide object, which sizes the caption
 * face, renders the glyphs one after another along a horizontal pen and composes them into a
 * single mask. Placement uses the ascent computed when the size is set, so sizing has to come
 * before drawing. One path draws with the caption face alone; the other turns to fallback faces
 * and reports code points that no face holds. Results are kept by size and text under the same
 * mutex.
 */
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "imaging/caption_font.h"
#include "imaging/font_lookup.h"

namespace imaging {
namespace {

// One FT_Library and FT_Face for the process, behind one mutex: FreeType objects are
// not thread-safe. The lock is held only to look up the rendered caption, which is
// kept, so stamping threads do not wait on each other beyond that (the benchmark's
// threaded runs measure it).
class CaptionFace {
 public:
  // Never destroyed: stamping threads may still be drawing while the process exits.
  static CaptionFace& Instance() {
    static CaptionFace* face = new CaptionFace;
    return *face;
  }

  base::Result<CaptionMetrics> Metrics(int em) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (base::Result<void> sized = SetSize(em); !sized)
      return std::unexpected(sized.error());
    return metrics_;
  }

  base::Result<std::shared_ptr<const CoverageMask>> Render(std::u32string_view text,
                                                           int em) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto key = std::make_pair(em, std::u32string(text));
    // A hit returns without touching the face. Entries are stored only after SetSize accepted
    // their height, so the range check is not needed here.
    if (auto kept = rendered_.find(key); kept != rendered_.end()) return kept->second;
    if (base::Result<void> sized = SetSize(em); !sized)
      return std::unexpected(sized.error());
    auto mask = std::make_shared<const CoverageMask>(Draw(text));
    // A handful of captions at most are ever drawn; the bound only guards against a
    // caller that draws many different ones.
    if (rendered_.size() >= kKeptCaptions) rendered_.clear();
    // The map and the caller share one immutable mask, so clearing the map later leaves masks
    // already handed out intact.
    rendered_.emplace(std::move(key), mask);
    return mask;
  }

  // Works like Render but picks a face for each code point. Ascent and descent stay those of the
  // caption face even when a fallback supplies glyphs, so they depend on the size alone.
  base::Result<std::shared_ptr<const RenderedText>> RenderWithFallbacks(
      std::u32string_view text, int em) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto key = std::make_pair(em, std::u32string(text));
    if (auto kept = rendered_text_.find(key); kept != rendered_text_.end())
      return kept->second;
    if (base::Result<void> sized = SetSize(em); !sized)
      return std::unexpected(sized.error());
    auto rendered = std::make_shared<RenderedText>();
    rendered->ascent = metrics_.ascent;
    rendered->descent = metrics_.descent;
    std::vector<Glyph> glyphs;
    int pen_x = 0;
    for (const char32_t code_point : text) {
      if (IsInvisible(code_point)) continue;
      FT_Face face = FaceFor(code_point);
      if (face == nullptr) {
        if (rendered->missing.find(code_point) == std::u32string::npos)
          rendered->missing.push_back(code_point);
        continue;
      }
      // Fallback faces are shared by all sizes and keep the one they were last given, so they are
      // sized before every glyph; SetSize covers only the caption face.
      if (face != face_ && FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em)) != 0)
        continue;
      const FT_UInt index = FT_Get_Char_Index(face, code_point);
      if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) continue;
      // The advance is in 64ths of a pixel, and adding 32 rounds it to the nearest whole one: 680
      // becomes 712 >> 6 = 11, 650 becomes 682 >> 6 = 10.
      const int advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
      if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
        Glyph glyph;
        if (TakeBitmap(face, pen_x, glyph)) {
          glyphs.push_back(std::move(glyph));
          ++rendered->glyphs;
        }
      }
      // The pen moves even when nothing was drawn, so a space leaves its gap although it is not
      // counted as a glyph.
      pen_x += advance;
    }
    rendered->mask = Compose(glyphs);
    if (rendered_text_.size() >= kKeptCaptions) rendered_text_.clear();
    rendered_text_.emplace(std::move(key), rendered);
    return std::shared_ptr<const RenderedText>(std::move(rendered));
  }

  CaptionFace(const CaptionFace&) = delete;
  CaptionFace& operator=(const CaptionFace&) = delete;

 private:
  static constexpr std::size_t kKeptCaptions = 16;

  // A failure leaves face_ null and its reason in load_error_, which SetSize then returns to each
  // caller.
  CaptionFace() {
    base::Result<FontFile> file = FindCaptionFont();
    if (!file) {
      load_error_ = file.error();
      return;
    }
    if (FT_Init_FreeType(&library_) != 0) {
      library_ = nullptr;
      load_error_ = {base::ErrorCode::kUnsupported, "FreeType cannot start",
                     base::Cause::kNoFont};
      return;
    }
    if (FT_New_Face(library_, file->path.c_str(), file->index, &face_) != 0) {
      face_ = nullptr;
      load_error_ = {base::ErrorCode::kUnsupported, "FreeType cannot load " + file->path,
                     base::Cause::kNoFont};
      return;
    }
    metrics_.family = file->family;
  }

  base::Result<void> SetSize(int em) {
    if (face_ == nullptr) return std::unexpected(load_error_);
    if (em < 1 || em > 1000) {
      return base::Fail(base::ErrorCode::kInvalidArgument, "em height outside 1..1000");
    }
    if (em == metrics_.em) return {};
    if (FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(em)) != 0) {
      return base::Fail(base::ErrorCode::kUnsupported, "face cannot take this size");
    }
    // Recorded only once FreeType has accepted the size; set earlier, a failed call would make the
    // next one for the same height look already done.
    metrics_.em = em;
    // Font units to pixels: at 20 pixels and 2048 units per em, an ascent of 1854 units becomes
    // 18.1, rounded to 18.
    const double scale = double(em) / face_->units_per_EM;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
    // FreeType marks an absent OS/2 table with version 0xFFFF. The face's own values then serve,
    // the descender negated because it is negative below the baseline, whereas usWinDescent counts
    // downwards as positive.
    if (os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent != 0) {
      metrics_.ascent = static_cast<int>(std::lround(os2->usWinAscent * scale));
      metrics_.descent = static_cast<int>(std::lround(os2->usWinDescent * scale));
    } else {
      metrics_.ascent = static_cast<int>(std::lround(face_->ascender * scale));
      metrics_.descent = static_cast<int>(std::lround(-face_->descender * scale));
    }
    return {};
  }

  // One glyph's pixels, copied out because the next FT_Load_Glyph on the face reuses its slot.
  struct Glyph {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<unsigned char> coverage;
  };

  // Joiners, variation selectors and controls draw nothing in any face, and a face
  // that lacks them is no reason to report them.
  static bool IsInvisible(char32_t code_point) {
    return code_point < 0x20 || (code_point >= 0x7F && code_point < 0xA0) ||
           (code_point >= 0x200B && code_point <= 0x200F) || code_point == 0x2060 ||
           (code_point >= 0xFE00 && code_point <= 0xFE0F) || code_point == 0xFEFF ||
           (code_point >= 0xE0100 && code_point <= 0xE01EF);
  }

  // The caption face when it holds `code_point`, else the first fallback face that
  // does; null when none does. Each code point is looked up once per process.
  FT_Face FaceFor(char32_t code_point) {
    if (FT_Get_Char_Index(face_, code_point) != 0) return face_;
    if (auto known = face_of_.find(code_point); known != face_of_.end())
      return known->second;
    FT_Face found = nullptr;
    for (const FontFile& file : FallbackFontsFor(code_point)) {
      FT_Face face = LoadFallback(file);
      if (face != nullptr && FT_Get_Char_Index(face, code_point) != 0) {
        found = face;
        break;
      }
    }
    // A null result is kept too, so a code point no font covers does not set off the search again.
    face_of_.emplace(code_point, found);
    return found;
  }

  // Fallback faces stay loaded for the process: a caption names few of them.
  FT_Face LoadFallback(const FontFile& file) {
    const std::string key = file.path + '#' + std::to_string(file.index);
    if (auto loaded = fallbacks_.find(key); loaded != fallbacks_.end())
      return loaded->second;
    FT_Face face = nullptr;
    // FT_IS_SCALABLE is reached only after a successful load. Faces with only fixed bitmap sizes
    // are turned down, and one that did open must be released.
    if (FT_New_Face(library_, file.path.c_str(), file.index, &face) != 0 ||
        !FT_IS_SCALABLE(face)) {
      if (face != nullptr) FT_Done_Face(face);
      face = nullptr;
    }
    fallbacks_.emplace(key, face);
    return face;
  }

  // The glyph in the slot as 8-bit coverage, placed relative to the cell's top-left
  // corner; false when it has no pixels.
  bool TakeBitmap(int pen_x, Glyph& glyph) const {
    return TakeBitmap(face_, pen_x, glyph);
  }
  bool TakeBitmap(FT_Face face, int pen_x, Glyph& glyph) const {
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    if (bitmap.width == 0 || bitmap.rows == 0) return false;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY &&
        bitmap.pixel_mode != FT_PIXEL_MODE_MONO) {
      return false;
    }
    glyph.left = pen_x + face->glyph->bitmap_left;
    // FreeType measures bitmap_top upwards from the baseline while the mask counts rows downwards:
    // with an ascent of 18 and a bitmap_top of 14 the glyph starts at row 4.
    glyph.top = metrics_.ascent - face->glyph->bitmap_top;
    glyph.width = static_cast<int>(bitmap.width);
    glyph.height = static_cast<int>(bitmap.rows);
    glyph.coverage.resize(std::size_t(glyph.width) * glyph.height);
    for (int row = 0; row < glyph.height; ++row) {
      // Rows are pitch bytes apart, which can be more than the pixels need. In a one-bit row the
      // leftmost pixel is the highest bit, so column 10 is bit 5 of byte 1.
      const unsigned char* line = bitmap.buffer + std::ptrdiff_t(row) * bitmap.pitch;
      for (int column = 0; column < glyph.width; ++column) {
        // Embedded bitmaps come one bit per pixel.
        const unsigned char value =
            bitmap.pixel_mode == FT_PIXEL_MODE_GRAY
                ? line[column]
                : ((line[column >> 3] >> (7 - (column & 7))) & 1 ? 255 : 0);
        glyph.coverage[std::size_t(row) * glyph.width + column] = value;
      }
    }
    return true;
  }

  // Every code point goes to the caption face. One it lacks has index 0, so the font's
  // missing-glyph shape is drawn, whereas RenderWithFallbacks looks for another face and reports
  // the code point if there is none.
  CoverageMask Draw(std::u32string_view text) {
    std::vector<Glyph> glyphs;
    int pen_x = 0;
    for (const char32_t code_point : text) {
      const FT_UInt index = FT_Get_Char_Index(face_, code_point);
      if (FT_Load_Glyph(face_, index, FT_LOAD_DEFAULT) != 0) continue;
      const int advance = static_cast<int>((face_->glyph->advance.x + 32) >> 6);
      if (FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL) == 0) {
        Glyph glyph;
        if (TakeBitmap(pen_x, glyph)) glyphs.push_back(std::move(glyph));
      }
      pen_x += advance;
    }
    return Compose(glyphs);
  }

  static CoverageMask Compose(const std::vector<Glyph>& glyphs) {
    CoverageMask mask;
    if (glyphs.empty()) return mask;
    // Starting from the first glyph rather than zero keeps the box tight: for a lone glyph at
    // column 3, zero would add three blank columns.
    int left = glyphs[0].left, top = glyphs[0].top;
    int right = left + glyphs[0].width, bottom = top + glyphs[0].height;
    for (const Glyph& glyph : glyphs) {
      left = std::min(left, glyph.left);
      top = std::min(top, glyph.top);
      right = std::max(right, glyph.left + glyph.width);
      bottom = std::max(bottom, glyph.top + glyph.height);
    }
    mask.left = left;
    mask.top = top;
    mask.width = right - left;
    mask.height = bottom - top;
    mask.coverage.assign(std::size_t(mask.width) * mask.height, 0);
    for (const Glyph& glyph : glyphs) {
      for (int row = 0; row < glyph.height; ++row) {
        unsigned char* out =
            &mask.coverage[std::size_t(glyph.top - top + row) * mask.width +
                           (glyph.left - left)];
        const unsigned char* in = &glyph.coverage[std::size_t(row) * glyph.width];
        for (int column = 0; column < glyph.width; ++column) {
          // Where neighbouring glyphs overlap, the second is drawn over the first.
          const unsigned a = out[column], b = in[column];
          // Treats both values as partial cover: 128 and 128 give 256 - 64 = 192. The result
          // cannot pass 255, as 255 and 255 give 510 - 255.
          out[column] = static_cast<unsigned char>(a + b - (a * b + 127) / 255);
        }
      }
    }
    return mask;
  }

  std::mutex mutex_;
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  base::Error load_error_{base::ErrorCode::kUnsupported, "", base::Cause::kNoFont};
  CaptionMetrics metrics_;
  std::map<std::pair<int, std::u32string>, std::shared_ptr<const CoverageMask>> rendered_;
  std::map<std::pair<int, std::u32string>, std::shared_ptr<const RenderedText>>
      rendered_text_;
  // The faces here are borrowed from fallbacks_; null stands for a code point that no face holds.
  std::unordered_map<char32_t, FT_Face> face_of_;
  std::unordered_map<std::string, FT_Face> fallbacks_;
};

}  // namespace

base::Result<CaptionMetrics> CaptionFontMetrics(int em) {
  return CaptionFace::Instance().Metrics(em);
}

base::Result<std::shared_ptr<const CoverageMask>> RenderCaption(std::u32string_view text,
                                                                int em) {
  return CaptionFace::Instance().Render(text, em);
}

// An unusable em or a caption font that did not load is an error, whereas characters without a
// glyph are not: they come back in missing.
base::Result<std::shared_ptr<const RenderedText>> RenderText(std::u32string_view text,
                                                             int em) {
  return CaptionFace::Instance().RenderWithFallbacks(text, em);
}

}  // namespace imaging
