#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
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
    if (auto kept = rendered_.find(key); kept != rendered_.end()) return kept->second;
    if (base::Result<void> sized = SetSize(em); !sized)
      return std::unexpected(sized.error());
    auto mask = std::make_shared<const CoverageMask>(Draw(text));
    // A handful of captions at most are ever drawn; the bound only guards against a
    // caller that draws many different ones.
    if (rendered_.size() >= kKeptCaptions) rendered_.clear();
    rendered_.emplace(std::move(key), mask);
    return mask;
  }

  CaptionFace(const CaptionFace&) = delete;
  CaptionFace& operator=(const CaptionFace&) = delete;

 private:
  static constexpr std::size_t kKeptCaptions = 16;

  CaptionFace() {
    base::Result<FontFile> file = FindCaptionFont();
    if (!file) {
      load_error_ = file.error();
      return;
    }
    if (FT_Init_FreeType(&library_) != 0) {
      library_ = nullptr;
      load_error_ = {base::ErrorCode::kUnsupported, "FreeType cannot start"};
      return;
    }
    if (FT_New_Face(library_, file->path.c_str(), file->index, &face_) != 0) {
      face_ = nullptr;
      load_error_ = {base::ErrorCode::kUnsupported, "FreeType cannot load " + file->path};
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
    metrics_.em = em;
    const double scale = double(em) / face_->units_per_EM;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
    if (os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent != 0) {
      metrics_.ascent = static_cast<int>(std::lround(os2->usWinAscent * scale));
      metrics_.descent = static_cast<int>(std::lround(os2->usWinDescent * scale));
    } else {
      metrics_.ascent = static_cast<int>(std::lround(face_->ascender * scale));
      metrics_.descent = static_cast<int>(std::lround(-face_->descender * scale));
    }
    return {};
  }

  struct Glyph {
    int left = 0, top = 0, width = 0, height = 0;
    std::vector<unsigned char> coverage;
  };

  // The glyph in the slot as 8-bit coverage, placed relative to the cell's top-left
  // corner; false when it has no pixels.
  bool TakeBitmap(int pen_x, Glyph& glyph) const {
    const FT_Bitmap& bitmap = face_->glyph->bitmap;
    if (bitmap.width == 0 || bitmap.rows == 0) return false;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY &&
        bitmap.pixel_mode != FT_PIXEL_MODE_MONO) {
      return false;
    }
    glyph.left = pen_x + face_->glyph->bitmap_left;
    glyph.top = metrics_.ascent - face_->glyph->bitmap_top;
    glyph.width = static_cast<int>(bitmap.width);
    glyph.height = static_cast<int>(bitmap.rows);
    glyph.coverage.resize(std::size_t(glyph.width) * glyph.height);
    for (int row = 0; row < glyph.height; ++row) {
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
    CoverageMask mask;
    if (glyphs.empty()) return mask;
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
          out[column] = static_cast<unsigned char>(a + b - (a * b + 127) / 255);
        }
      }
    }
    return mask;
  }

  std::mutex mutex_;
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
  base::Error load_error_{base::ErrorCode::kUnsupported, ""};
  CaptionMetrics metrics_;
  std::map<std::pair<int, std::u32string>, std::shared_ptr<const CoverageMask>> rendered_;
};

}  // namespace

base::Result<CaptionMetrics> CaptionFontMetrics(int em) {
  return CaptionFace::Instance().Metrics(em);
}

base::Result<std::shared_ptr<const CoverageMask>> RenderCaption(std::u32string_view text,
                                                                int em) {
  return CaptionFace::Instance().Render(text, em);
}

}  // namespace imaging
