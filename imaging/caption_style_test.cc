/*
 * Draws captions onto plain white rasters and finds the ink again by looking for pixels that are
 * no longer white, so that the reported extent, em and glyph counts can be held against what was
 * really painted. Most cases are table rows run through one shared checker. Later tests go through
 * StampPicture and compare whole encoded files, where identical bytes mean that the picture was
 * left alone. The expected glyph counts depend on the installed caption and fallback fonts.
 */
#include "imaging/caption_style.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "imaging/exif_for_test.h"
#include "imaging/fixture_encoders.h"
#include "imaging/jpeg_codec.h"
#include "imaging/png_codec.h"
#include "imaging/stamp_caption.h"
#include "imaging/synthetic_photo.h"
#include "tests/fixtures/temp_folder.h"
#include "text/code_page.h"

namespace imaging {
namespace {

// 36 code points without a blank, so setting it in two lines cuts it at the middle character, 18
// and 18.
constexpr char kPlaceholder[] = "官网：www.velmar.example/QQ微信:0000-0000";

// White is the one background on which InkOf can tell ink from picture.
Raster White(int width, int height) {
  return Raster{width,
                height,
                3,
                std::vector<unsigned char>(std::size_t(width) * height * 3, 255),
                {}};
}

// A 40 x 20 blue logo: opaque on the left half, a quarter opaque on the right.
std::shared_ptr<const Raster> HalfBlueLogo() {
  // Starts all zero, so only blue and alpha need setting. The two alphas make the halves
  // distinguishable after blending, and the left one shows which side comes first.
  Raster logo{40, 20, 4, std::vector<unsigned char>(40 * 20 * 4, 0), {}};
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 40; ++x) {
      unsigned char* p = &logo.pixels[(std::size_t(y) * 40 + x) * 4];
      p[2] = 255;
      p[3] = x < 20 ? 255 : 64;
    }
  }
  return std::make_shared<const Raster>(std::move(logo));
}

struct Ink {
  // The start values lie outside any raster, so the first inked pixel replaces all four. Without
  // ink, right and bottom stay at -1.
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;  // exclusive ends
  int red = 0, blue = 0, changed = 0;
};

// Takes a raster of 3 components; the stride below is fixed to that.
Ink InkOf(const Raster& raster) {
  Ink ink;
  for (int y = 0; y < raster.height; ++y) {
    for (int x = 0; x < raster.width; ++x) {
      const unsigned char* p = &raster.pixels[(std::size_t(y) * raster.width + x) * 3];
      if (p[0] == 255 && p[1] == 255 && p[2] == 255) continue;
      ++ink.changed;
      // The threshold of 60 leaves out the palest edge pixels, which still count as changed. The
      // logo's faint half passes as blue: over white it is about (191, 191, 255), and 255 exceeds
      // 191 + 60.
      if (p[0] > p[1] + 60 && p[0] > p[2] + 60) ++ink.red;
      if (p[2] > p[0] + 60 && p[2] > p[1] + 60) ++ink.blue;
      ink.left = std::min(ink.left, x);
      ink.top = std::min(ink.top, y);
      ink.right = std::max(ink.right, x + 1);
      ink.bottom = std::max(ink.bottom, y + 1);
    }
  }
  return ink;
}

// One picture of the caption table: the caption drawn whole, inside the margin, centred
// on its measured extent, with every glyph.
struct FitRow {
  const char* name;
  int width, height;
  std::string text;
  bool logo;
  int glyphs;  // non-blank code points of the text; 0 with `shortened`: not checked
  int em;      // 0: not checked (shrunk to fit)
  int lines = 0;  // 0: not checked
  bool shortened = false;
};

// An ASSERT in here leaves only this function, so the caller's loop goes on with the next row.
// SCOPED_TRACE in the caller names the row that failed.
void ExpectFits(const FitRow& row) {
  CaptionStyle style;
  style.text = row.text;
  if (row.logo) style.logo = HalfBlueLogo();
  Raster raster = White(row.width, row.height);
  const base::Result<CaptionDrawn> drawn = DrawStyledCaption(style, raster);
  ASSERT_TRUE(drawn.has_value()) << drawn.error().detail;
  EXPECT_EQ(drawn->shortened, row.shortened);
  if (row.shortened) {
    // How much text survives depends on the font's widths, so the exact count is not tested; more
    // than one means that something besides the ellipsis was drawn.
    EXPECT_GT(drawn->glyphs, 1);
  } else {
    EXPECT_EQ(drawn->glyphs, row.glyphs);
  }
  if (row.lines != 0) {
    EXPECT_EQ(drawn->lines, row.lines);
  }
  EXPECT_TRUE(drawn->missing.empty());
  if (row.em != 0) {
    EXPECT_EQ(drawn->em, row.em);
  }
  const Ink ink = InkOf(raster);
  // Everything drawn keeps the margin of 3 % of the shorter side.
  const int margin = std::max(1, (std::min(row.width, row.height) * 3 + 50) / 100);
  // The margin is computed here on its own rather than taken from the result: 7 pixels for a side
  // of 220, 2 for a side of 64.
  EXPECT_GE(ink.left, margin);
  EXPECT_GE(ink.top, margin);
  EXPECT_LE(ink.right, row.width - margin);
  EXPECT_LE(ink.bottom, row.height - margin);
  // Holds to the pixel, because placement uses the ink's own extent and not the pen positions or
  // character cells.
  EXPECT_EQ(ink.left, drawn->left) << "the measured extent is the drawn one";
  EXPECT_EQ(ink.right, drawn->right);
  // Centred across on the extent, and down the middle by default.
  EXPECT_LE(std::abs((ink.left + ink.right) - row.width), 1);
  // Halving an odd remainder leaves one pixel over: an extent of 101 in 800 runs from 349 to 450,
  // which sums to 799.
  EXPECT_LE(std::abs((drawn->top + drawn->bottom) - row.height), 1);
  // Text is red by default and the logo has no red, so red ink shows whether text was drawn.
  if (row.glyphs > 0 || row.shortened) {
    EXPECT_GT(ink.red, 0);
  } else {
    EXPECT_EQ(ink.red, 0);
  }
  if (row.logo) {
    EXPECT_GT(ink.blue, 0);
    // The logo comes first, its opaque half solid blue, its other half a blend.
    const int y = (drawn->top + drawn->bottom) / 2;
    // The leftmost ink column belongs to the logo's opaque half, which must replace the white
    // completely.
    const unsigned char* opaque =
        &raster.pixels[(std::size_t(y) * row.width + ink.left) * 3];
    EXPECT_EQ(opaque[0], 0);
    EXPECT_EQ(opaque[2], 255);
    // Stays 0 beside text, because the rightmost column then belongs to a letter and not to the
    // logo's faint half.
    const int logo_height = row.glyphs > 0 ? 0 : drawn->bottom - drawn->top;
    if (logo_height > 0) {
      const unsigned char* faint =
          &raster.pixels[(std::size_t(y) * row.width + ink.right - 1) * 3];
      // Alpha 64 over white leaves 255 - 64 = 191 of red, while blue stays at 255. The tolerance
      // covers rounding in the blend.
      EXPECT_NEAR(faint[0], 255 - 64, 2);
      EXPECT_EQ(faint[2], 255);
    }
  }
}

TEST(DrawStyledCaption, FitsEveryPictureWhole) {
  const std::string long_text =
      "官网：www.velmar.example/QQ微信:0000-0000 · 全场包邮 · 七天无理由退换 · "
      "Free shipping worldwide";
  // The em column follows the shorter side. A side of 220 would give 7 and one of 64 would give 2,
  // so both are lifted to the minimum of 12. Rows with `shortened` set carry 0 glyphs, as that
  // count is not compared.
  const FitRow kRows[] = {
      {"800 x 800, the placeholder: 27 px as at 96 DPI", 800, 800, kPlaceholder, false,
       36, 27, 1},
      {"64 x 64, two ideographs at the readable minimum", 64, 64, "官网", false, 2, 12,
       1},
      {"64 x 64, the placeholder shortened to two readable lines", 64, 64, kPlaceholder,
       false, 0, 12, 2, true},
      {"220 x 220 SKU thumbnail, the placeholder in two readable lines", 220, 220,
       kPlaceholder, false, 36, 12, 2},
      {"750 x 1800 description picture", 750, 1800, kPlaceholder, false, 36, 25, 1},
      {"4000 x 1000 banner: the shorter side sets the em", 4000, 1000, kPlaceholder,
       false, 36, 34, 1},
      {"1000 x 4000 strip", 1000, 4000, kPlaceholder, false, 36, 34, 1},
      {"a long text scaled down", 800, 800, long_text, false, 71, 0, 1},
      {"a long text on a thumbnail, shortened", 220, 220, long_text, false, 0, 12, 2,
       true},
      {"120 x 120, a long text shortened, still readable", 120, 120, long_text, false, 0,
       12, 2, true},
      {"logo beside the text", 800, 800, kPlaceholder, true, 36, 27, 1},
      {"logo beside the text on a thumbnail", 220, 220, kPlaceholder, true, 36, 12, 2},
      {"a picture too low for a readable line: smaller, one line", 400, 20, "官网", false,
       2, 0, 1},
      {"logo alone", 800, 800, "", true, 0, 0},
      {"logo alone, blanks for text", 64, 64, "   ", true, 0, 0},
  };
  for (const FitRow& row : kRows) {
    SCOPED_TRACE(row.name);
    ExpectFits(row);
  }
}

// The scripts the caption face lacks come from the fallback faces (on Debian
// fonts-noto-core and fonts-symbola).
TEST(DrawStyledCaption, OtherScriptsComeFromFallbackFaces) {
  // The counts are code points, not visible letters: the two Thai words have 6 and 7, vowel signs
  // and tone marks included, which makes 13. A mark that no face could draw would lower the count.
  const FitRow kRows[] = {
      {"Latin with diacritics", 800, 800, "Crème brûlée, Ærø, Łódź", false, 20, 27},
      {"Vietnamese", 800, 800, "Tiếng Việt: Hàng chính hãng", false, 23, 27},
      {"Thai with its marks", 800, 800, "สวัสดี ร้านค้า", false, 13, 27},
      {"symbols and an emoji", 800, 800, "Tiếng Việt ✓ 🙂 ★", false, 12, 27},
      {"Thai on a thumbnail with the logo", 220, 220, "สวัสดี ร้านค้า Tiếng Việt", true,
       22, 0},
  };
  for (const FitRow& row : kRows) {
    SCOPED_TRACE(row.name);
    ExpectFits(row);
  }
}

TEST(DrawStyledCaption, PositionsColourAndOpacity) {
  struct Row {
    const char* name;
    CaptionPosition position;
    Rgb colour;
    int opacity;
  };
  const Row kRows[] = {
      {"top, green", CaptionPosition::kTop, {0, 160, 0}, 100},
      {"bottom, half opaque red", CaptionPosition::kBottom, {255, 0, 0}, 50},
      {"middle, black", CaptionPosition::kMiddle, {0, 0, 0}, 100},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    CaptionStyle style;
    // The H has a crossbar, so the middle row of the extent crosses a run of fully covered pixels.
    style.text = "HHHH";
    style.position = row.position;
    style.colour = row.colour;
    style.opacity = row.opacity;
    Raster raster = White(800, 600);
    const base::Result<CaptionDrawn> drawn = DrawStyledCaption(style, raster);
    ASSERT_TRUE(drawn.has_value());
    // 3 % of 600.
    if (row.position == CaptionPosition::kTop) {
      // (600 * 3 + 50) / 100 = 18; the report gives the ink's edge, so it must equal the margin
      // exactly.
      EXPECT_EQ(drawn->top, 18);
    } else if (row.position == CaptionPosition::kBottom) {
      EXPECT_EQ(drawn->bottom, 600 - 18);
    }
    // The H's solid strokes show the colour, mixed with white by the opacity.
    const int mid_y = (drawn->top + drawn->bottom) / 2;
    const unsigned char* stroke = nullptr;
    for (int x = drawn->left; x < drawn->right && stroke == nullptr; ++x) {
      const unsigned char* p = &raster.pixels[(std::size_t(mid_y) * 800 + x) * 3];
      if (p[0] != 255 || p[1] != 255 || p[2] != 255) {
        // The first fully covered pixel of the crossbar row.
        const unsigned char* next = p + 3;
        // An edge pixel is only partly covered and differs from its neighbour; two equal pixels in
        // a row mean that the stroke is solid there.
        if (next[0] == p[0] && next[1] == p[1]) stroke = next;
      }
    }
    ASSERT_NE(stroke, nullptr);
    const auto expected = [&row](unsigned char c) {
      // White mixed with the colour: at 50 percent, red's green channel is 255 - 127 = 128.
      // Drawing rounds the opacity to 128 of 255, and the tolerance of 2 absorbs the difference.
      return 255 - (255 - c) * row.opacity / 100;
    };
    EXPECT_NEAR(stroke[0], expected(row.colour.red), 2);
    EXPECT_NEAR(stroke[1], expected(row.colour.green), 2);
    EXPECT_NEAR(stroke[2], expected(row.colour.blue), 2);
  }
}

TEST(DrawStyledCaption, CharactersNoFontHasAreReportedNotReplaced) {
  CaptionStyle style;
  // U+10FFFD is a private-use code point, which installed fonts are not expected to cover. It
  // stands twice in the text to show that it is reported once.
  style.text = "AB\U0010FFFD\U0010FFFDC";
  Raster raster = White(800, 800);
  const base::Result<CaptionDrawn> drawn = DrawStyledCaption(style, raster);
  ASSERT_TRUE(drawn.has_value());
  // A, B and C; the missing ones are not counted and leave no substitute shape behind.
  EXPECT_EQ(drawn->glyphs, 3);
  EXPECT_EQ(drawn->missing, U"\U0010FFFD") << "reported once";
  const base::Result<std::u32string> missing = MissingCharacters(style.text);
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(*missing, U"\U0010FFFD");
  // The opposite case: CJK, Vietnamese and a symbol together are all covered, the blanks included.
  EXPECT_EQ(MissingCharacters("官网 Tiếng Việt ✓").value(), U"");
}

TEST(DrawStyledCaption, EmptyStyleDrawsNothing) {
  Raster raster = White(200, 200);
  const base::Result<CaptionDrawn> drawn = DrawStyledCaption(CaptionStyle{}, raster);
  ASSERT_TRUE(drawn.has_value());
  // A default style must leave every pixel white, not merely report an empty extent.
  EXPECT_EQ(InkOf(raster).changed, 0);
  CaptionStyle blanks, letter;
  blanks.text = " \t";
  letter.text = "a";
  EXPECT_FALSE(DrawsSomething(blanks));
  EXPECT_TRUE(DrawsSomething(letter));
}

TEST(StampPictureStyled, SameBytesAtAnyScreenDpi) {
  // The DPI is a setting kept between calls, so it is put back even when a check or value() leaves
  // the test early; otherwise later tests would run at 192.
  struct DpiGuard {
    ~DpiGuard() { SetCaptionDpi(96); }
  } guard;
  const std::string photo = EncodeJpeg(SyntheticPhoto(800, 800, 3), 90).value();
  auto style = std::make_shared<CaptionStyle>();
  style->text = "Tiếng Việt ✓ 官网";
  StampOptions options;
  // The caption argument stays empty because the text comes from the style.
  options.style = style;
  std::vector<std::string> stamped;
  for (const int dpi : {96, 144, 192}) {
    SetCaptionDpi(dpi);
    stamped.push_back(StampPicture(photo, "", options).value());
  }
  EXPECT_EQ(stamped[0], stamped[1]);
  EXPECT_EQ(stamped[0], stamped[2]);
  // Rules out that the three results agree merely because nothing was stamped.
  EXPECT_NE(stamped[0], photo);

  StampOptions legacy;
  legacy.legacy = true;
  // The legacy path takes its caption in the ANSI code page, unlike the style's UTF-8.
  const std::string caption = text::Utf8ToAnsi(kPlaceholder);
  SetCaptionDpi(96);
  const std::string at96 = StampPicture(photo, caption, legacy).value();
  SetCaptionDpi(192);
  // The counterpart to the equalities above: it shows that changing the DPI does have an effect,
  // so their agreement means something.
  EXPECT_NE(StampPicture(photo, caption, legacy).value(), at96)
      << "the legacy caption still follows the screen";
}

// What the default mode makes of a picture for a shop: turned as its camera says,
// shaped, captioned on the final picture, under the cap; a JPEG it need not change
// keeps its bytes.
TEST(StampPictureStyled, TurnsShapesAndCapsThePicture) {
  EncodeOptions turned;
  turned.app1 = testing::ExifApp1(6);
  // Stored as 64 x 32 with a tag that turns it, so it is shown as 32 x 64.
  const std::string portrait = EncodeJpeg(SyntheticPhoto(64, 32, 3), 90, turned).value();
  const std::string square = EncodeJpeg(SyntheticPhoto(800, 800, 4), 90).value();
  const std::string png = EncodePng(SyntheticPhoto(100, 50, 5)).value();
  Raster noisy = SyntheticPhoto(400, 400, 6);
  // Flips bits in a pattern that varies from byte to byte. Such noise compresses badly, so the
  // size cap really forces a lower quality.
  for (std::size_t i = 0; i < noisy.pixels.size(); ++i)
    noisy.pixels[i] =
        static_cast<unsigned char>(noisy.pixels[i] ^ ((i * 2654435761u) >> 27));
  const std::string noisy_jpeg = EncodeJpeg(noisy, 95).value();
  CaptionStyle text;
  text.text = "官网";
  auto captioned = std::make_shared<const CaptionStyle>(text);
  // A style without text or logo: whatever changes in these rows comes from turning, shaping,
  // converting or the cap.
  auto nothing = std::make_shared<const CaptionStyle>();
  // A cap or quality of 0 switches its check off. `kept` means that the output equals the source
  // byte for byte.
  struct Row {
    const char* name;
    std::string source;
    std::shared_ptr<const CaptionStyle> style;
    PictureShape shape;
    std::uint64_t cap;
    int width, height;
    bool kept;
    int quality;
    bool over;
  };
  // The cap rows use sizes relative to the source: half of the noisy file can be reached by
  // lowering the quality, while 1024 bytes cannot be reached for 400 x 400 noisy pixels even at
  // 60.
  const Row kRows[] = {
      {"a turned photo with a caption is stored upright",
       portrait,
       captioned,
       {},
       0,
       32,
       64,
       false,
       90,
       false},
      {"a turned photo without caption keeps its bytes and tag",
       portrait,
       nothing,
       {},
       0,
       32,
       64,
       true,
       0,
       false},
      {"fitted into a larger box: padded, captioned",
       square,
       captioned,
       {1200, 1200},
       0,
       1200,
       1200,
       false,
       90,
       false},
      {"fitted without caption",
       square,
       nothing,
       {900, 1200},
       0,
       900,
       1200,
       false,
       90,
       false},
      {"already the box's size and no caption: kept",
       square,
       nothing,
       {800, 800},
       0,
       800,
       800,
       true,
       0,
       false},
      {"within the cap: kept", square, nothing, {}, 10 << 20, 800, 800, true, 0, false},
      {"a PNG without caption is converted",
       png,
       nothing,
       {},
       0,
       100,
       50,
       false,
       90,
       false},
      {"past the cap: a lower quality",
       noisy_jpeg,
       nothing,
       {},
       noisy_jpeg.size() / 2,
       400,
       400,
       false,
       0,
       false},
      {"past the cap even at the floor",
       noisy_jpeg,
       nothing,
       {},
       1024,
       400,
       400,
       false,
       60,
       true},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    StampNotes notes;
    StampOptions options;
    options.style = row.style;
    options.shape = row.shape;
    options.max_file_bytes = row.cap;
    options.notes = &notes;
    const base::Result<std::string> made = StampPicture(row.source, "", options);
    ASSERT_TRUE(made.has_value()) << made.error().detail;
    // Checks both directions: a row marked as not kept fails if the bytes come back unchanged.
    EXPECT_EQ(*made == row.source, row.kept);
    const Raster out = DecodeJpeg(*made).value();
    // A kept file needs no size check, since its bytes were just found equal to the source.
    if (!row.kept) {
      EXPECT_EQ(out.width, row.width);
      EXPECT_EQ(out.height, row.height);
    }
    if (row.quality != 0) {
      EXPECT_EQ(notes.quality, row.quality);
    }
    // A result under the cap must have given up quality, below the usual 90 but not below the
    // floor of 60.
    if (row.cap != 0 && !row.over) {
      EXPECT_LE(made->size(), row.cap);
      if (!row.kept) {
        EXPECT_GE(notes.quality, 60);
        EXPECT_LT(notes.quality, 90);
      }
    }
    // Missing the cap is reported in the notes and is not an error; the picture is still returned.
    EXPECT_EQ(notes.over_file_size, row.over);
    // The notes describe the source, not the output: the row padded to 1200 x 1200 still expects
    // 800 * 800.
    EXPECT_EQ(notes.width * notes.height, row.source == square       ? 800 * 800
                                          : row.source == noisy_jpeg ? 400 * 400
                                          : row.source == png        ? 100 * 50
                                                                     : 32 * 64);
    // The product is the same for 64 x 32 and 32 x 64, so the width is checked separately to
    // settle the orientation.
    if (row.source == portrait) {
      EXPECT_EQ(notes.width, 32) << "as shown";
    }
  }
}

TEST(StampPictureStyled, NothingToDrawKeepsAJpegsBytes) {
  // Quality 75 differs from the 90 used for stamped output, so a re-encoded file would be unlikely
  // to pass as the original.
  const std::string photo = EncodeJpeg(SyntheticPhoto(120, 80, 5), 75).value();
  StampOptions options;
  options.style = std::make_shared<CaptionStyle>();
  EXPECT_EQ(StampPicture(photo, "", options).value(), photo);
  // A JPEG cut short still fails, and other formats are still converted.
  EXPECT_FALSE(StampPicture(photo.substr(0, photo.size() / 2), "", options).has_value());
  const std::string png = EncodePng(SyntheticPhoto(120, 80, 5)).value();
  const std::string converted = StampPicture(png, "", options).value();
  // FF D8 is the marker that opens a JPEG.
  EXPECT_EQ(converted.substr(0, 2), "\xFF\xD8");
}

TEST(LoadLogo, KeepsTransparencyAndRefusesWhatIsNoPng) {
  const std::string dir = testing_support::MakeTempFolderForTest("logo_");
  ASSERT_FALSE(dir.empty());
  const std::string png = EncodePng(*HalfBlueLogo()).value();
  // The temporary stream closes at the end of the statement, so the file is complete before
  // LoadLogo reads it. Names are appended directly, so `dir` has to end in a separator.
  std::ofstream(dir + "logo.png", std::ios::binary) << png;
  // A valid picture in the wrong format, so the failure must come from the format and not from
  // damaged data.
  std::ofstream(dir + "logo.jpg", std::ios::binary)
      << EncodeJpeg(SyntheticPhoto(16, 16, 1), 90).value();
  const base::Result<std::shared_ptr<const Raster>> logo = LoadLogo(dir + "logo.png");
  ASSERT_TRUE(logo.has_value()) << logo.error().detail;
  EXPECT_EQ((*logo)->components, 4);
  EXPECT_EQ((*logo)->pixels[3], 255);
  // The last pixel of the first row: its alpha of 64 shows that partial transparency survives
  // encoding and loading.
  EXPECT_EQ((*logo)->pixels[39 * 4 + 3], 64);
  EXPECT_EQ(LoadLogo(dir + "logo.jpg").error().code, base::ErrorCode::kDecode);
  // A file that is not there gives kIo, which callers can tell from the kDecode of a file that was
  // read but is no PNG.
  EXPECT_EQ(LoadLogo(dir + "none.png").error().code, base::ErrorCode::kIo);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace imaging
