/*
 * Checks caption stamping at two levels. The drawing tests build a raster in memory, draw on it
 * and compare exact pixels; the file tests write a source into a temporary folder, stamp it by
 * path, then read the result back as segments, as decoded pixels or as raw bytes. Tables of rows,
 * expanded by mode where both modes matter, feed the same checks. Expected positions rest on the
 * caption cell of an 800 x 800 picture at 96 DPI, so the process-wide caption DPI has to be 96
 * whenever a test starts. The process-wide decode budget likewise has to be given back by the test
 * that holds it.
 */
#include "imaging/stamp_caption.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>
#include <vector>

#include "imaging/caption_font.h"
#include "imaging/decode_budget.h"
#include "imaging/fixture_encoders.h"
#include "imaging/jpeg_codec.h"
#include "imaging/jpeg_segments_for_test.h"
#include "imaging/picture_fixtures_for_test.h"
#include "imaging/stamp_file_for_test.h"
#include "imaging/synthetic_photo.h"
#include "tests/fixtures/temp_folder.h"
#include "text/code_page.h"

namespace imaging {
namespace {

using testing::FindSegment;
using testing::JpegSegments;
using testing::QuantTables;

// Converted once, on the first call. The initialisation of a local static is thread-safe, so the
// threads of ManyPicturesAtOnce may call this at the same moment. The result is in the ANSI code
// page, as the stamping calls take it; StampedJpegOf turns it back into UTF-8 for the style.
const std::string& Caption() {
  static const std::string caption =
      text::Utf8ToAnsi("官网：www.velmar.example/QQ微信:0000-0000");
  return caption;
}

// libjpeg's standard tables scaled for quality 90, row by row.
const std::vector<int> kLuma90 = {
    3,  2,  2,  3,  5,  8,  10, 12, 2,  2,  3,  4,  5,  12, 12, 11, 3,  3,  3,  5, 8,  11,
    14, 11, 3,  3,  4,  6,  10, 17, 16, 12, 4,  4,  7,  11, 14, 22, 21, 15, 5,  7, 11, 13,
    16, 21, 23, 18, 10, 13, 16, 17, 21, 24, 24, 20, 14, 18, 19, 20, 22, 20, 21, 20};
const std::vector<int> kChroma90 = {3,  4,  5,  9,  20, 20, 20, 20, 4,  4,  5,  13, 20,
                                    20, 20, 20, 5,  5,  11, 20, 20, 20, 20, 20, 9,  13,
                                    20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20,
                                    20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20,
                                    20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20};

// Width is widened to size_t before the multiplication, so a large picture does not overflow int.
// The palette stays empty: the three bytes of a pixel are its colour.
Raster Flat(int width, int height, unsigned char r, unsigned char g, unsigned char b) {
  Raster raster{width, height, 3, {}, {}};
  raster.pixels.resize(std::size_t(width) * height * 3);
  for (std::size_t i = 0; i < raster.pixels.size(); i += 3) {
    raster.pixels[i] = r;
    raster.pixels[i + 1] = g;
    raster.pixels[i + 2] = b;
  }
  return raster;
}

// One byte a pixel and no palette, so the byte is the grey level itself.
// PaletteRasterTakesTheGreyNearestToRed adds a palette afterwards, which turns the same bytes into
// palette indexes.
Raster FlatGrey(int width, int height, unsigned char level) {
  return Raster{width,
                height,
                1,
                std::vector<unsigned char>(std::size_t(width) * height, level),
                {}};
}

Raster FlatCmyk(int width, int height) {
  return Raster{width,
                height,
                4,
                std::vector<unsigned char>(std::size_t(width) * height * 4, 60),
                {}};
}

// Quality 90 is what the default mode writes without a size cap. Using it here gives sources the
// tables kLuma90 and kChroma90, and lets StampedJpegOf predict a stamped file byte for byte. A
// failed encoding is reported and yields an empty string; the test goes on.
std::string Jpeg(const Raster& raster, const EncodeOptions& options = {}) {
  base::Result<std::string> bytes = EncodeJpeg(raster, 90, options);
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or("");
}

// A JPEG whose header claims width x height; its scan data is that of a 16 x 16 one.
std::string DeclaringSize(int width, int height) {
  // The picture is baseline, so its frame header starts with FF C0. Behind the marker come two
  // length bytes and one precision byte, then height and width, high byte first, at offsets 5 to
  // 8. A height of 20000 is 0x4E20 and is written as 4E, 20.
  std::string bytes = Jpeg(Flat(16, 16, 90, 90, 90));
  const std::size_t sof = bytes.find("\xFF\xC0");
  bytes[sof + 5] = char(height >> 8);
  bytes[sof + 6] = char(height & 0xFF);
  bytes[sof + 7] = char(width >> 8);
  bytes[sof + 8] = char(width & 0xFF);
  return bytes;
}

struct Rect {
  int left, top, right, bottom;  // right and bottom exclusive
};

// Does no bounds check: x and y must lie inside the raster. The pointer leads to `components`
// bytes and holds only while the pixel vector is not resized.
const unsigned char* Pixel(const Raster& raster, int x, int y) {
  return &raster.pixels[(std::size_t(y) * raster.width + x) * raster.components];
}

// Pixels clearly redder than the pale background: the caption on a colour picture.
bool IsRed(const unsigned char* p) { return p[0] > p[1] + 80 && p[0] > p[2] + 80; }
// Dark neutral pixels on a light grey background: the caption on a grayscale one.
bool IsDarkGrey(const unsigned char* p) {
  // Reads three channels, so the raster must be RGB, as a decoded stamped JPEG is even for a grey
  // source. The spread below 12 allows for JPEG rounding: (85, 85, 85) passes, while the pale
  // background (170, 200, 230) has a spread of 60 and fails.
  return std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]}) < 12 && p[0] < 140;
}

// Clips the rectangle to the raster first, so callers may pass one that reaches past the picture;
// a rectangle wholly outside counts 0.
template <class Test>
int Count(const Raster& raster, Rect rect, Test test) {
  int count = 0;
  for (int y = std::max(rect.top, 0); y < std::min(rect.bottom, raster.height); ++y) {
    for (int x = std::max(rect.left, 0); x < std::min(rect.right, raster.width); ++x) {
      if (test(Pixel(raster, x, y))) ++count;
    }
  }
  return count;
}

// The smallest rectangle holding every pixel that differs from the first one.
Rect Ink(const Raster& raster) {
  // Starts inside out, with left and top at the far edges and right and bottom at 0, so the first
  // differing pixel sets all four sides. A raster without ink returns that inverted rectangle. The
  // pixel at (0, 0) must be background, or everything else would count as ink.
  Rect ink{raster.width, raster.height, 0, 0};
  const unsigned char* background = Pixel(raster, 0, 0);
  for (int y = 0; y < raster.height; ++y) {
    for (int x = 0; x < raster.width; ++x) {
      if (!std::equal(background, background + raster.components, Pixel(raster, x, y))) {
        ink = {std::min(ink.left, x), std::min(ink.top, y), std::max(ink.right, x + 1),
               std::max(ink.bottom, y + 1)};
      }
    }
  }
  return ink;
}

// Which stamping modes a table row holds for.
enum class Modes { kBoth, kDefault, kLegacy };

// Turns the mode of a table row into the option sets to run it with, the default mode first. The
// empty list at the end is reached only by a value outside the enum.
std::vector<StampOptions> OptionsFor(Modes modes) {
  StampOptions legacy;
  legacy.legacy = true;
  switch (modes) {
    case Modes::kBoth:
      return {StampOptions{}, legacy};
    case Modes::kDefault:
      return {StampOptions{}};
    case Modes::kLegacy:
      return {legacy};
  }
  return {};
}

// Asks for the metrics at 27 pixels, the em height at 96 DPI. When no caption font loads, the
// answer is false, so the test that depends on this face is skipped.
bool UsesNotoSansCjkSc() {
  base::Result<CaptionMetrics> metrics = CaptionFontMetrics(27);
  return metrics && metrics->family == "Noto Sans CJK SC";
}

// ---- Drawing on a raster: exact pixels, no JPEG in between.

TEST(DrawCaption, CellCornerOf800x800IsAt135x385) {
  // The corner follows from the placement rule: (800 - 530) / 2 = 135 and (800 - 30) / 2 = 385.
  // Most file tests below reuse these two numbers.
  Raster raster = Flat(800, 800, 255, 255, 255);
  ASSERT_TRUE(DrawCaption(Caption(), raster).has_value());
  const Rect ink = Ink(raster);
  // The first glyph's side bearing is a pixel or two; the cell is 39 pixels high in
  // Noto Sans CJK SC and similar in any CJK face.
  EXPECT_GE(ink.left, 135);
  EXPECT_LE(ink.left, 139);
  EXPECT_GE(ink.top, 385);
  EXPECT_LE(ink.bottom, 385 + 45);
  EXPECT_GT(ink.right, 135 + 400) << "the whole caption is drawn";
}

TEST(DrawCaption, BaselineIsOneWindowsAscentBelowTheCell) {
  if (!UsesNotoSansCjkSc()) GTEST_SKIP() << "pixel rows known for Noto Sans CJK SC only";
  Raster raster = Flat(800, 800, 255, 255, 255);
  ASSERT_TRUE(DrawCaption("H", raster).has_value());
  // usWinAscent 1160 of 1000 units at 27 pixels per em: ascent 31, baseline row
  // 385 + 31; the H stands on it and is 20 pixels tall.
  const Rect ink = Ink(raster);
  // Ink's bottom is exclusive, so the last inked row is 415 and the baseline lies at 416. The
  // ascent is 1160 / 1000 * 27 = 31.3, rounded to 31.
  EXPECT_EQ(ink.bottom, 385 + 31);
  EXPECT_EQ(ink.top, 385 + 31 - 20);
}

TEST(DrawCaption, PlacementFollowsThePictureSize) {
  Raster reference = Flat(800, 800, 255, 255, 255);
  ASSERT_TRUE(DrawCaption(Caption(), reference).has_value());
  // Pixel (x, y) of the picture must equal pixel (x + dx, y + dy) of the 800 x 800
  // one, whose cell corner is (135, 385).
  struct Row {
    const char* name;
    // dx and dy are the distance from this picture's cell corner to the reference's: dx = 135 - X
    // and dy = 385 - Y. At 500 wide, X = (500 - 530) / 2 = -15, so dx = 150. At 11 wide, -519 / 2
    // truncates to -259, so dx = 394; rounding down would give -260 and shift the whole caption by
    // one pixel.
    int width, height, dx, dy;
  };
  const Row kRows[] = {
      {"801 wide: X = 135 as at 800", 801, 800, 0, 0},
      {"530 wide: X = 0", 530, 800, 135, 0},
      {"529 wide: X = 0, not -1 (truncation toward zero)", 529, 800, 135, 0},
      {"500 wide: X = -15, the caption cut at the left", 500, 800, 150, 0},
      {"11 wide: X = -259, not -260", 11, 800, 394, 0},
      {"31 high: Y = 0", 800, 31, 0, 385},
      {"2 high: Y = -14", 800, 2, 0, 399},
      {"1 high: Y = -14, not -15", 800, 1, 0, 399},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    Raster raster = Flat(row.width, row.height, 255, 255, 255);
    ASSERT_TRUE(DrawCaption(Caption(), raster).has_value());
    int differing = 0, inked = 0;
    for (int y = 0; y < row.height; ++y) {
      for (int x = 0; x < row.width; ++x) {
        // The reference has no column 800, which the 801-wide picture asks for, so white is
        // expected there. No such guard is needed for rows: in the rows of this table y + dy stays
        // below 800.
        const unsigned char* got = Pixel(raster, x, y);
        const unsigned char white[3] = {255, 255, 255};
        const unsigned char* want =
            x + row.dx < 800 ? Pixel(reference, x + row.dx, y + row.dy) : white;
        if (!std::equal(got, got + 3, want)) ++differing;
        // Red drawn over white lowers green and blue and leaves red at 255, so a green below 255
        // marks ink.
        if (got[1] != 255) ++inked;
      }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(inked, 0) << "the compared part holds some of the caption";
  }
}

TEST(DrawCaption, RedCoverageBlendsOverTheBackground) {
  Raster raster = Flat(800, 800, 255, 255, 255);
  ASSERT_TRUE(DrawCaption(Caption(), raster).has_value());
  // A pixel covered to a share a turns white into (255, 255 * (1 - a), 255 * (1 - a)), so half
  // coverage gives about (255, 128, 128). Green and blue therefore stay equal; smoothing that
  // treats the channels separately, or a second colour, would land in `other`.
  int solid = 0, blended = 0, other = 0;
  for (std::size_t i = 0; i < raster.pixels.size(); i += 3) {
    const unsigned char* p = &raster.pixels[i];
    if (p[0] == 255 && p[1] == 0 && p[2] == 0) {
      ++solid;
    } else if (p[0] == 255 && p[1] == p[2] && p[1] != 255) {
      ++blended;  // anti-aliased edges, between white and red
    } else if (!(p[0] == 255 && p[1] == 255 && p[2] == 255)) {
      ++other;
    }
  }
  EXPECT_GT(solid, 300);
  EXPECT_GT(blended, 300);
  EXPECT_EQ(other, 0);
}

TEST(DrawCaption, PaletteRasterTakesTheGreyNearestToRed) {
  // 236 even greys, as libjpeg's quantiser makes them; entry 78 is grey 85, the one
  // nearest to RGB(255, 0, 0).
  Raster raster = FlatGrey(800, 800, 235);
  // Entry i is i * 255 / 235, rounded: entry 78 is (19890 + 117) / 235 = 85, and entry 235, the
  // background, is 255. Grey 85 is nearest to pure red because (g - 255)^2 + 2 * g^2 is smallest
  // at g = 85.
  for (int i = 0; i < 236; ++i) raster.palette.push_back((i * 255 + 117) / 235);
  ASSERT_EQ(raster.palette[78], 85);
  ASSERT_TRUE(DrawCaption(Caption(), raster).has_value());
  // Smoothed edges must lie between the caption's entry and the background's. An index below 78
  // would be darker than a solid stroke, so it counts as `other`.
  int ink = 0, between = 0, other = 0;
  for (unsigned char index : raster.pixels) {
    if (index == 78) {
      ++ink;
    } else if (index > 78 && index < 235) {
      ++between;
    } else if (index != 235) {
      ++other;
    }
  }
  EXPECT_GT(ink, 300);
  EXPECT_GT(between, 300);
  EXPECT_EQ(other, 0);
}

TEST(DrawCaption, SizeFollowsTheCaptionDpi) {
  // The DPI belongs to the whole process. The guard puts 96 back even when an ASSERT leaves the
  // test early; otherwise later tests would look for the caption at the wrong size.
  struct DpiGuard {
    ~DpiGuard() { SetCaptionDpi(96); }
  } guard;
  struct Row {
    int dpi, em;
  };
  // 9 and 45 give exactly 2.5 and 12.5 pixels: halves round up, as MulDiv rounds.
  const Row kRows[] = {{96, 27},  {120, 33}, {144, 40}, {72, 20},
                       {192, 53}, {108, 30}, {9, 3},    {45, 13}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.dpi);
    SetCaptionDpi(row.dpi);
    EXPECT_EQ(CaptionEmHeight(), row.em);
  }
  // The loop ends at 45 DPI, so 96 is set first; the two ignored values must then leave it
  // standing.
  SetCaptionDpi(96);
  SetCaptionDpi(0);
  SetCaptionDpi(-120);
  EXPECT_EQ(CaptionDpi(), 96) << "values below 1 are ignored";

  Raster small = Flat(800, 800, 255, 255, 255), large = small;
  ASSERT_TRUE(DrawCaption("H", small).has_value());
  SetCaptionDpi(192);
  ASSERT_TRUE(DrawCaption("H", large).has_value());
  const Rect s = Ink(small), l = Ink(large);
  // The em heights are 27 and 53 pixels (53.3 rounded), not exactly double, and glyph edges fall
  // on whole pixels, hence the tolerance of 2.
  EXPECT_NEAR(l.bottom - l.top, 2 * (s.bottom - s.top), 2);
}

// ---- Files end to end.

class StampCaptionFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing_support::MakeTempFolderForTest("stamp_caption_");
    ASSERT_FALSE(dir_.empty());
  }
  // Runs after a failed test too. The write bit is added back because
  // ReadOnlyDestinationKeepsItsContent leaves a file without it.
  void TearDown() override {
    // Windows removes no read-only file.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(dir_, ignored)) {
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(dir_);
  }

  // Joins by plain concatenation, so dir_ has to end in a path separator.
  std::string Path(const std::string& name) const { return dir_ + name; }
  void Write(const std::string& name, const std::string& bytes) const {
    // Binary mode keeps line-end bytes inside picture data as they are. The stream is a temporary,
    // closed at the end of the statement, so the file is complete before a stamping call opens it.
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  // A file that cannot be opened reads as an empty string, with no failure reported.
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(const std::string& name) const {
    return std::filesystem::exists(Path(name));
  }
  // The names in the folder: shows stray temporary files.
  std::set<std::string> Entries() const {
    // A sorted set, so comparisons do not depend on the order in which the system lists the
    // folder.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  Raster Decoded(const std::string& name) const {
    base::Result<Raster> raster = DecodeJpeg(Read(name));
    EXPECT_TRUE(raster.has_value());
    return raster.value_or(Raster{});
  }

  std::string dir_;
};

// What every stamped file must look like, whatever the source was.
void ExpectStampedFormat(const std::string& jpeg) {
  // An ASSERT in here leaves only this helper: the calling test is marked as failed but carries
  // on.
  const auto segments = JpegSegments(jpeg);
  ASSERT_TRUE(segments.has_value());
  ASSERT_FALSE(segments->empty());
  EXPECT_EQ((*segments)[0].marker, 0xE0);
  // The explicit length of 5 keeps the zero byte that ends the JFIF identifier; a plain literal
  // would stop before it.
  EXPECT_EQ((*segments)[0].payload.substr(0, 5), std::string("JFIF\0", 5));
  EXPECT_EQ(FindSegment(*segments, 0xE1), nullptr) << "no EXIF block";
  for (const testing::Segment& segment : *segments) {
    // Only what libjpeg writes itself: JFIF, tables, frame, scan.
    const std::set<unsigned char> kOwn = {0xE0, 0xDB, 0xC0, 0xC4, 0xDA};
    EXPECT_TRUE(kOwn.contains(segment.marker)) << "marker " << int(segment.marker);
  }
  EXPECT_EQ(FindSegment(*segments, 0xC2), nullptr) << "not progressive";
  const testing::Segment* frame = FindSegment(*segments, 0xC0);
  ASSERT_NE(frame, nullptr) << "baseline frame";
  // The frame payload is precision (1 byte), height (2), width (2) and component count (1), then
  // three bytes a component: id, sampling, table. With three components that is 15 bytes; byte 5
  // is the count and byte 7 the first component's sampling, so the size has to be checked before
  // they are read.
  ASSERT_GE(frame->payload.size(), 6u + 3 * 3);
  EXPECT_EQ(frame->payload[5], 3) << "three components";
  EXPECT_EQ(static_cast<unsigned char>(frame->payload[7]), 0x22) << "2x2 luma sampling";
  // The default mode keeps the tables of a JPEG whose coefficients it writes into. Such a source
  // matches here only because Jpeg() encoded it at quality 90 with these same tables; a source of
  // another quality would not pass this check.
  const auto tables = QuantTables(*segments);
  EXPECT_EQ(tables[0], kLuma90);
  EXPECT_EQ(tables[1], kChroma90);
}

TEST_F(StampCaptionFiles, StampableSourcesComeOutStampedBaselineJfif) {
  // The length is given because the block holds zero bytes. It is a big-endian TIFF header whose
  // directory at offset 8 has no entries, so it states no orientation and the picture is not
  // turned.
  std::string exif("Exif\0\0MM\0*\0\0\0\x08\0\0", 16);
  exif.append(32, '\0');
  EncodeOptions progressive, with_exif;
  progressive.progressive = true;
  with_exif.app1 = exif;
  const std::string pale = Jpeg(Flat(800, 800, 170, 200, 230));
  // A comment and an ICC profile block right behind SOI, as editors write them.
  std::string annotated = pale;
  // Offset 2 is just behind the two SOI bytes. A segment's length counts its own two bytes: the
  // comment's 8 is 2 + 6 for "a note", and the profile's 16 is 2 + 12 for the name with its zero +
  // 2. Changing a text means changing its length byte and the total of 28.
  annotated.insert(2, std::string("\xFF\xFE\0\x08"
                                  "a note"
                                  "\xFF\xE2\0\x10ICC_PROFILE\0\x01\x01",
                                  28));
  struct Row {
    const char* name;
    std::string bytes;
    bool grey;
    Modes modes;
  };
  const Row kRows[] = {
      {"colour", pale, false, Modes::kBoth},
      {"grayscale", Jpeg(FlatGrey(800, 800, 220)), true, Modes::kBoth},
      {"progressive", Jpeg(Flat(800, 800, 170, 200, 230), progressive), false,
       Modes::kBoth},
      {"EXIF instead of JFIF", Jpeg(Flat(800, 800, 170, 200, 230), with_exif), false,
       Modes::kBoth},
      {"cut short at 60 %, grey-filled", pale.substr(0, pale.size() * 6 / 10), false,
       Modes::kLegacy},
      {"with a comment and an ICC block", annotated, false, Modes::kBoth},
  };
  // The caption may run past its nominal 530 pixels, so the cell is 80 wider. The areas above and
  // below stay five rows clear of it, because JPEG spreads the caption's colour within the blocks
  // it touches; the 16-pixel block row holding row 385 starts at row 384.
  const Rect cell{135, 385, 135 + 530 + 80, 385 + 45};
  const Rect above{0, 0, 800, 380}, below{0, 385 + 50, 800, 800};
  for (const Row& row : kRows) {
    for (const StampOptions& options : OptionsFor(row.modes)) {
      SCOPED_TRACE(std::string(row.name) + (options.legacy ? ", legacy" : ""));
      Write("in.jpg", row.bytes);
      const base::Result<void> stamped =
          TryStampCaption(Path("in.jpg"), Caption(), Path("out.jpg"), options);
      ASSERT_TRUE(stamped.has_value()) << stamped.error().detail;
      EXPECT_EQ(Read("in.jpg"), row.bytes) << "a different destination keeps the source";
      const std::string out = Read("out.jpg");
      ExpectStampedFormat(out);
      const Raster raster = Decoded("out.jpg");
      EXPECT_EQ(raster.width, 800);
      EXPECT_EQ(raster.height, 800);
      ASSERT_EQ(raster.components, 3);
      if (row.grey) {
        EXPECT_GT(Count(raster, cell, IsDarkGrey), 800);
        EXPECT_EQ(Count(raster, {0, 0, 800, 800}, IsRed), 0);
      } else {
        EXPECT_GT(Count(raster, cell, IsRed), 800);
      }
      EXPECT_EQ(Count(raster, above, IsRed) + Count(raster, above, IsDarkGrey), 0);
      // Dark grey is not counted down here: the mid-grey that legacy fills into the cut-short
      // picture may lie in this area and would pass IsDarkGrey.
      EXPECT_EQ(Count(raster, below, IsRed), 0);
    }
  }
}

// What the stamper must write for a picture that decodes to `picture`: the default
// mode's caption drawn on it and the result encoded as every stamped JPEG is.
std::string StampedJpegOf(Raster picture) {
  // Works on its own copy of the picture. It repeats by hand what the default mode does when no
  // style is given: the caption in DefaultCaptionStyle, then quality 90. Equal bytes thus show
  // that the source was decoded exactly and that no other step changed the pixels.
  EXPECT_TRUE(DrawStyledCaption(DefaultCaptionStyle(text::AnsiToUtf8(Caption())), picture)
                  .has_value());
  return Jpeg(picture);
}

TEST_F(StampCaptionFiles, EveryFormatComesOutAsTheJpegOfItsPicture) {
  using testing::Bands;
  using testing::RgbBands;
  const Raster tiny = Bands(4, 4, testing::kAlphaBands);
  const Raster tiny_gif = Bands(4, 4, testing::kAlphaBandsAsGif);
  const Raster pale = Bands(800, 800, testing::kPaleUnderClear);
  // The second frame of the 800 x 800 animations. (120, 0, 0) counts as red, so a reader that took
  // this frame instead of the first would fail the checks above and below the caption.
  const Raster dark_red = Bands(800, 800, {{120, 0, 0, 255}});
  WebpEncoding lossless, lossy;
  lossless.lossless = true;
  struct Row {
    const char* name;
    const char* file;
    std::string bytes;
    Raster want;    // the source's picture over white
    bool lossless;  // then the result is exactly StampedJpegOf(want)
  };
  // Several rows keep PNG, GIF, WebP or AVIF data under a .jpg name, so a format chosen by the
  // file's name would fail them.
  const Row kRows[] = {
      {"4x4 PNG with alpha", "pic.png", EncodePng(tiny).value(),
       RgbBands(4, 4, testing::kAlphaBandsOverWhite), true},
      {"4x4 PNG under a .jpg name", "pic.jpg", EncodePng(tiny).value(),
       RgbBands(4, 4, testing::kAlphaBandsOverWhite), true},
      {"4x4 two-frame GIF", "pic.gif",
       EncodeGif({tiny_gif, Bands(4, 4, {{0, 0, 0, 255}})}).value(),
       RgbBands(4, 4, testing::kAlphaBandsAsGifOverWhite), true},
      {"4x4 lossless WebP", "pic.webp", EncodeWebp({tiny}, lossless).value(),
       RgbBands(4, 4, testing::kAlphaBandsOverWhite), true},
      {"800x800 PNG with alpha", "pic.jpg", EncodePng(pale).value(),
       RgbBands(800, 800, testing::kPaleUnderClearOverWhite), true},
      {"800x800 two-frame GIF", "pic.jpg", EncodeGif({pale, dark_red}).value(),
       RgbBands(800, 800, testing::kPaleUnderClearOverWhite), true},
      {"800x800 lossless WebP", "pic.jpg", EncodeWebp({pale}, lossless).value(),
       RgbBands(800, 800, testing::kPaleUnderClearOverWhite), true},
      {"800x800 lossy WebP", "pic.jpg", EncodeWebp({pale}, lossy).value(),
       RgbBands(800, 800, testing::kPaleUnderClearOverWhite), false},
      {"800x800 animated WebP", "pic.jpg", EncodeWebp({pale, dark_red}, lossless).value(),
       RgbBands(800, 800, testing::kPaleUnderClearOverWhite), true},
      {"800x800 AVIF", "pic.jpg", EncodeAvif(pale, 90).value(),
       RgbBands(800, 800, testing::kPaleUnderClearOverWhite), false},
  };
  const Rect cell{135, 385, 135 + 530 + 80, 385 + 45};
  const Rect above{0, 0, 800, 380}, below{0, 385 + 50, 800, 800};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(Path(row.file));
    Write(row.file, row.bytes);
    const base::Result<void> stamped =
        TryStampCaption(Path(row.file), Caption(), Path(row.file));
    ASSERT_TRUE(stamped.has_value()) << stamped.error().detail;
    const std::string out = Read(row.file);
    ExpectStampedFormat(out);
    const Raster raster = Decoded(row.file);
    ASSERT_EQ(raster.width, row.want.width);
    ASSERT_EQ(raster.height, row.want.height);
    // Lossy WebP and AVIF change pixel values slightly, so their output cannot be predicted byte
    // for byte; they rest on the pixel checks below.
    if (row.lossless) {
      EXPECT_EQ(out, StampedJpegOf(row.want)) << "the source's exact picture, stamped";
    }
    // A 4 x 4 picture ends long before the cell at (135, 385), so only the large ones can be
    // checked by area.
    if (row.want.width == 800) {
      EXPECT_GT(Count(raster, cell, IsRed), 800);
      EXPECT_EQ(Count(raster, above, IsRed), 0);
      EXPECT_EQ(Count(raster, below, IsRed), 0);
      // The transparent top is white, the opaque bottom keeps its colour.
      EXPECT_NEAR(Pixel(raster, 400, 100)[2], 255, 8);
      EXPECT_NEAR(Pixel(raster, 400, 100)[0], 255, 8);
      EXPECT_NEAR(Pixel(raster, 400, 700)[0], 170, 8);
      EXPECT_NEAR(Pixel(raster, 400, 700)[1], 200, 8);
    }
    EXPECT_EQ(Entries().count(row.file), 1u);
    std::filesystem::remove(Path(row.file));
  }
  EXPECT_TRUE(Entries().empty()) << "no temporary left";
}

TEST_F(StampCaptionFiles, LegacyModeLeavesOtherFormatsAsTheyCame) {
  StampOptions legacy;
  legacy.legacy = true;
  const Raster pale = testing::Bands(64, 64, testing::kPaleUnderClear);
  WebpEncoding lossless;
  lossless.lossless = true;
  struct Row {
    const char* name;
    std::string bytes;
  };
  const Row kRows[] = {
      {"PNG", EncodePng(pale).value()},
      {"GIF", EncodeGif({pale}).value()},
      {"WebP", EncodeWebp({pale}, lossless).value()},
      {"AVIF", EncodeAvif(pale, 90).value()},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    Write("pic.jpg", row.bytes);
    const base::Result<void> stamped =
        TryStampCaption(Path("pic.jpg"), Caption(), Path("pic.jpg"), legacy);
    ASSERT_FALSE(stamped.has_value());
    EXPECT_EQ(stamped.error().code, base::ErrorCode::kDecode);
    EXPECT_EQ(Read("pic.jpg"), row.bytes);
    // The same bytes then succeed in the default mode, which shows that legacy refused the format
    // and not a damaged file.
    EXPECT_TRUE(TryStampCaption(Path("pic.jpg"), Caption(), Path("pic.jpg")).has_value())
        << "the default mode stamps it";
    ExpectStampedFormat(Read("pic.jpg"));
  }
}

TEST_F(StampCaptionFiles, StampingWaitsForTheDecodeBudget) {
  const std::string source = Jpeg(SyntheticPhoto(320, 240, 9));
  Write("pic.jpg", source);
  DecodeBudget& budget = SharedDecodeBudget();
  // Holds the whole budget, so the stamper cannot get a share before this reservation is released.
  DecodeBudget::Reservation everything = budget.Reserve(budget.capacity());
  std::thread stamper([this] {
    EXPECT_TRUE(TryStampCaption(Path("pic.jpg"), Caption(), Path("pic.jpg")).has_value());
  });
  while (budget.Waiting() == 0) std::this_thread::yield();
  // Checked only once a waiter has been seen, so the stamper is known to stand in the queue and
  // not merely to have started late.
  EXPECT_EQ(Read("pic.jpg"), source) << "nothing decoded while the budget is spent";
  // Assigning an empty reservation releases the held share. It must come before join, because the
  // stamper cannot finish without it.
  everything = DecodeBudget::Reservation();
  stamper.join();
  EXPECT_NE(Read("pic.jpg"), source);
  ExpectStampedFormat(Read("pic.jpg"));
  EXPECT_EQ(budget.Held(), 0u) << "the stamping gave its share back";
}

// A picture of 520 scans was once refused only after some 9 s of decoding, its
// reservation keeping everyone else's pictures waiting meanwhile.
TEST_F(StampCaptionFiles, APicturePastTheScanBoundIsRefusedBeforeTheDecodeBudget) {
  EncodeOptions progressive;
  progressive.progressive = true;
  const std::string jpeg = EncodeJpeg(SyntheticPhoto(64, 64, 2), 90, progressive).value();
  Write("scans.jpg", testing::RepeatLastScan(jpeg, kMaxJpegScans - 9));
  DecodeBudget& budget = SharedDecodeBudget();
  // Spent, so that a stamping that asked for its share would wait for ever.
  const DecodeBudget::Reservation everything = budget.Reserve(budget.capacity());
  for (const bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "default");
    const base::Result<void> stamped = TryStampCaption(
        Path("scans.jpg"), Caption(), Path("scans.jpg"), StampOptions{.legacy = legacy, .style = {}});
    ASSERT_FALSE(stamped);
    EXPECT_EQ(stamped.error().detail, "the JPEG has more than 500 scans");
  }
  // Both calls returned although no budget was left, and nobody is queued: the refusal came from
  // the bytes alone.
  EXPECT_EQ(budget.Waiting(), 0u);
}

TEST_F(StampCaptionFiles, GrayscaleCaptionIsTheQuantisersGreyNearestToRed) {
  Write("in.jpg", Jpeg(FlatGrey(800, 800, 230)));
  ASSERT_TRUE(TryStampCaption(Path("in.jpg"), Caption(), Path("in.jpg")).has_value());
  const Raster raster = Decoded("in.jpg");
  // The solid strokes are grey 85; the JPEG rings around them, so look at the most
  // common dark level rather than the darkest.
  int histogram[256] = {};
  // Ringing scatters single pixels over neighbouring levels while the solid strokes pile up on
  // one. IsDarkGrey lets through levels below 140 only, so searching the first 140 bins is enough.
  // Without any dark pixel the answer would be 0, which fails the check.
  for (int y = 385; y < 385 + 45; ++y) {
    for (int x = 135; x < 800; ++x) {
      if (IsDarkGrey(Pixel(raster, x, y))) ++histogram[Pixel(raster, x, y)[0]];
    }
  }
  const int commonest = int(std::max_element(histogram, histogram + 140) - histogram);
  EXPECT_NEAR(commonest, 85, 6);
}

TEST_F(StampCaptionFiles, SameSourceAndDestinationReplacesTheFile) {
  const std::string photo = Jpeg(SyntheticPhoto(640, 480, 7));
  Write("[A]Main_001.jpg", photo);
  ASSERT_TRUE(TryStampCaption(Path("[A]Main_001.jpg"), Caption(), Path("[A]Main_001.jpg"))
                  .has_value());
  const std::string out = Read("[A]Main_001.jpg");
  EXPECT_NE(out, photo);
  ExpectStampedFormat(out);
  EXPECT_EQ(Decoded("[A]Main_001.jpg").width, 640);
  EXPECT_EQ(Entries(), std::set<std::string>{"[A]Main_001.jpg"}) << "no temporary left";
}

TEST_F(StampCaptionFiles, StampingTwiceDrawsTwice) {
  Write("a.jpg", Jpeg(Flat(800, 800, 170, 200, 230)));
  ASSERT_TRUE(TryStampCaption(Path("a.jpg"), Caption(), Path("once.jpg")).has_value());
  ASSERT_TRUE(
      TryStampCaption(Path("once.jpg"), Caption(), Path("twice.jpg")).has_value());
  EXPECT_NE(Read("once.jpg"), Read("twice.jpg"));
  const Raster once = Decoded("once.jpg"), twice = Decoded("twice.jpg");
  // The second caption lands on the first: the anti-aliased edges get redder, and
  // nothing moves.
  long redness_once = 0, redness_twice = 0;
  // Background pixels add 170 - 200 = -30 each in both pictures, so the difference comes from the
  // caption. Solid strokes gain nothing from a second pass, but the green of a half-covered edge
  // pixel falls from 200 to about 100 and then to about 50.
  for (int y = 380; y < 385 + 50; ++y) {
    for (int x = 130; x < 800; ++x) {
      redness_once += Pixel(once, x, y)[0] - Pixel(once, x, y)[1];
      redness_twice += Pixel(twice, x, y)[0] - Pixel(twice, x, y)[1];
    }
  }
  EXPECT_GT(redness_twice, redness_once + redness_once / 10);
  const Rect cell{135, 385, 800, 385 + 45};
  EXPECT_GE(Count(twice, cell, IsRed), Count(once, cell, IsRed));
  EXPECT_EQ(Count(twice, {0, 0, 800, 380}, IsRed), 0);
}

TEST_F(StampCaptionFiles, UnstampableSourcesStayByteForByte) {
  // Its IDAT chunk claims 13 bytes and holds 12: broken for any PNG reader.
  const std::string broken_png(
      "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89"
      "\0\0\0\rIDATx\x9c\x63\0\x01\0\0\x05\0\x01\x0d\x0a\x2d\xb4\0\0\0\0IEND\xae\x42\x60"
      "\x82",
      67);
  const std::string png = EncodePng(testing::Bands(64, 64, testing::kAlphaBands)).value();
  const std::string jpeg = Jpeg(Flat(64, 64, 10, 20, 30));
  const std::string pale = Jpeg(Flat(200, 100, 170, 200, 230));
  EncodeOptions progressive;
  progressive.progressive = true;
  // Flat: its last scan is end-of-band runs only, which stay valid data however often
  // they repeat; a photo's refinement scan would break off as truncated first.
  const std::string scan_bomb = testing::RepeatLastScan(
      Jpeg(Flat(64, 64, 90, 120, 150), progressive), kMaxJpegScans);
  // 35 bytes: a screen of 9000 x 11000 around one frame of one pixel.
  const std::string gif_screen(
      "GIF89a\x28\x23\xF8\x2A\x80\0\0\0\0\0\xFF\xFF\xFF"
      ",\0\0\0\0\x01\0\x01\0\0\x02\x02\x44\x01\0;",
      35);
  using base::ErrorCode;
  struct Row {
    const char* name;
    std::string bytes;
    ErrorCode code;
    // Searched for as a part of the message, so the row also pins which check refused the picture
    // where several share an error code.
    const char* detail;  // part of Error::detail
    Modes modes;
  };
  // Some rows are built to meet one particular bound. The GIF's 99,000,000 pixels stay under the
  // count that 10001 x 10000 exceeds, so the pixels-per-byte bound has to refuse it, at about 2.8
  // million a byte. The 70000 x 1 PNG has few pixels and fails on its width alone.
  const Row kRows[] = {
      {"a GIF's screen of 99 megapixels from 35 bytes", gif_screen, ErrorCode::kTooLarge,
       "a GIF of 9000 x 11000 pixels in 35 bytes: more than 1024 pixels a byte",
       Modes::kDefault},
      {"a broken PNG", broken_png, ErrorCode::kDecode, "PNG", Modes::kDefault},
      {"a PNG under a .jpg name", png, ErrorCode::kDecode, "Not a JPEG", Modes::kLegacy},
      {"a broken PNG", broken_png, ErrorCode::kDecode, "Not a JPEG", Modes::kLegacy},
      {"a PNG cut short", png.substr(0, png.size() / 2), ErrorCode::kDecode, "PNG",
       Modes::kDefault},
      {"an HTML page", "<!DOCTYPE html><html><body>404 Not Found</body></html>\n",
       ErrorCode::kDecode, "HTML", Modes::kDefault},
      {"an HTML page", "<!DOCTYPE html><html><body>404 Not Found</body></html>\n",
       ErrorCode::kDecode, "Not a JPEG", Modes::kLegacy},
      {"gzip data", std::string("\x1F\x8B\x08\0\0\0\0\0\0\x03\x03\0", 12),
       ErrorCode::kDecode, "gzip", Modes::kDefault},
      {"an empty file", "", ErrorCode::kDecode, "empty", Modes::kBoth},
      {"a header cut off", jpeg.substr(0, 40), ErrorCode::kDecode, "JPEG", Modes::kBoth},
      {"a JPEG cut short at 60 %", pale.substr(0, pale.size() * 6 / 10),
       ErrorCode::kDecode, "truncated", Modes::kDefault},
      {"a JPEG of more than 500 scans", scan_bomb, ErrorCode::kDecode, "500 scans",
       Modes::kBoth},
      {"declares 20000 x 20000", DeclaringSize(20000, 20000), ErrorCode::kTooLarge,
       "pixels", Modes::kBoth},
      {"declares 10001 x 10000", DeclaringSize(10001, 10000), ErrorCode::kTooLarge,
       "pixels", Modes::kBoth},
      {"a PNG wider than a JPEG can be",
       EncodePng(testing::RgbBands(70000, 1, testing::kAlphaBands)).value(),
       ErrorCode::kTooLarge, "65500", Modes::kDefault},
  };
  for (const Row& row : kRows) {
    for (const StampOptions& options : OptionsFor(row.modes)) {
      SCOPED_TRACE(std::string(row.name) + (options.legacy ? ", legacy" : ""));
      Write("pic.jpg", row.bytes);
      const base::Result<void> stamped =
          TryStampCaption(Path("pic.jpg"), Caption(), Path("pic.jpg"), options);
      ASSERT_FALSE(stamped.has_value());
      EXPECT_EQ(stamped.error().code, row.code) << stamped.error().detail;
      EXPECT_NE(stamped.error().detail.find(row.detail), std::string::npos)
          << stamped.error().detail;
      EXPECT_EQ(Read("pic.jpg"), row.bytes);
      // A separate destination holding an earlier picture keeps it.
      Write("earlier.jpg", pale);
      EXPECT_FALSE(
          TryStampCaption(Path("pic.jpg"), Caption(), Path("earlier.jpg"), options)
              .has_value());
      // A failed stamping must leave an earlier picture at the destination untouched, neither
      // emptied nor removed.
      EXPECT_EQ(Read("earlier.jpg"), pale);
      EXPECT_EQ(Entries(), (std::set<std::string>{"earlier.jpg", "pic.jpg"}));
      // The call whose result is not looked at must leave the source as it was, too.
      StampCaption(Path("pic.jpg"), Caption(), Path("pic.jpg"), options);
      EXPECT_EQ(Read("pic.jpg"), row.bytes);
      std::filesystem::remove(Path("earlier.jpg"));
    }
  }
}

TEST_F(StampCaptionFiles, CmykAndYcckOriginalsAreStampedAsRgb) {
  EncodeOptions ycck;
  ycck.ycck = true;
  for (const std::string& original :
       {Jpeg(FlatCmyk(64, 64)), Jpeg(FlatCmyk(64, 64), ycck)}) {
    for (const StampOptions& options : OptionsFor(Modes::kBoth)) {
      SCOPED_TRACE(options.legacy ? "legacy" : "today's");
      // Written again for each mode, because stamping in place has replaced the original with an
      // RGB JPEG.
      Write("pic.jpg", original);
      const base::Result<void> stamped =
          TryStampCaption(Path("pic.jpg"), Caption(), Path("pic.jpg"), options);
      ASSERT_TRUE(stamped.has_value()) << stamped.error().detail;
      const base::Result<Raster> result = DecodeJpeg(Read("pic.jpg"));
      ASSERT_TRUE(result.has_value());
      EXPECT_EQ(result->components, 3);
      EXPECT_NE(Read("pic.jpg"), original);
    }
  }
}

TEST_F(StampCaptionFiles, MissingSourceCreatesNoFile) {
  const base::Result<void> stamped =
      TryStampCaption(Path("missing.jpg"), Caption(), Path("missing.jpg"));
  // A source that cannot be read is kIo, not kDecode, so a caller can tell it from a broken
  // picture. The second call has a separate destination, which must not be created either.
  ASSERT_FALSE(stamped.has_value());
  EXPECT_EQ(stamped.error().code, base::ErrorCode::kIo);
  StampCaption(Path("missing.jpg"), Caption(), Path("out.jpg"));
  EXPECT_TRUE(Entries().empty());
}

TEST_F(StampCaptionFiles, UnwritableDestinationKeepsItsContent) {
  const std::string source = Jpeg(Flat(200, 100, 170, 200, 230));
  Write("in.jpg", source);
  std::filesystem::create_directory(Path("folder.jpg"));
  // A file inside makes a loss visible: had the directory been replaced or emptied, this content
  // would be gone.
  Write("folder.jpg/inside", "kept");
  struct Row {
    const char* name;
    std::string destination;
  };
  const Row kRows[] = {
      {"in a missing folder", "none/out.jpg"},
      {"a directory", "folder.jpg"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const base::Result<void> stamped =
        TryStampCaption(Path("in.jpg"), Caption(), Path(row.destination));
    ASSERT_FALSE(stamped.has_value());
    EXPECT_EQ(stamped.error().code, base::ErrorCode::kIo);
    // The listing must be the same as before the call, so no temporary file may stay behind after
    // a failed write.
    EXPECT_EQ(Entries(), (std::set<std::string>{"folder.jpg", "in.jpg"}));
    EXPECT_EQ(Read("folder.jpg/inside"), "kept");
    EXPECT_EQ(Read("in.jpg"), source);
  }
}

TEST_F(StampCaptionFiles, ReadOnlyDestinationKeepsItsContent) {
  Write("in.jpg", Jpeg(Flat(200, 100, 170, 200, 230)));
  Write("locked.jpg", "old picture");
  // On Windows the missing write bits make the file read-only.
  ASSERT_EQ(::chmod(Path("locked.jpg").c_str(), 0444), 0);
  // Opening for append tries write access without emptying the file, so the content compared below
  // stays intact.
  if (std::ofstream(Path("locked.jpg"), std::ios::app))
    GTEST_SKIP() << "this user may write any file (root)";
  // On POSIX systems renaming over a file needs write access to the folder, not to the file. A
  // plain replace would therefore succeed here, and the test demands that the read-only file is
  // respected.
  EXPECT_FALSE(
      TryStampCaption(Path("in.jpg"), Caption(), Path("locked.jpg")).has_value());
  EXPECT_EQ(Read("locked.jpg"), "old picture");
  EXPECT_EQ(Entries(), (std::set<std::string>{"in.jpg", "locked.jpg"}));
}

TEST_F(StampCaptionFiles, ManyPicturesAtOnce) {
  constexpr int kThreads = 8;
  std::vector<std::string> sources;
  for (int i = 0; i < kThreads; ++i) {
    // A seed of its own gives each file a different photo. The threads share no file, only the
    // caption and the process-wide state behind the stamping, such as the decode budget.
    sources.push_back(Jpeg(SyntheticPhoto(600, 400, 100 + i)));
    Write(std::to_string(i) + ".jpg", sources.back());
  }
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // i is captured by value because the loop changes it while the threads run.
    threads.emplace_back([this, i] {
      const std::string path = Path(std::to_string(i) + ".jpg");
      StampCaption(path, Caption(), path);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < kThreads; ++i) {
    SCOPED_TRACE(i);
    const std::string out = Read(std::to_string(i) + ".jpg");
    // The threads drop the outcome of their calls, so a changed file is the sign that its stamping
    // worked.
    EXPECT_NE(out, sources[i]);
    ExpectStampedFormat(out);
  }
  EXPECT_EQ(Entries().size(), std::size_t(kThreads));
}

}  // namespace
}  // namespace imaging
