// velmar-contact-sheet: one product's folders side by side, a row of thumbnails per
// folder, each named with its file, size and bytes, as one PNG: to show what a setting
// does to a product's pictures.
//   velmar-contact-sheet OUT.png LABEL=FOLDER...
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "base/replace_file.h"
#include "imaging/caption_style.h"
#include "imaging/decode_picture.h"
#include "imaging/fixture_encoders.h"
#include "imaging/picture_file.h"
#include "imaging/picture_shape.h"

namespace {

constexpr int kTile = 200;
constexpr int kGap = 10;
constexpr int kNameBand = 24;
constexpr int kRowBand = 34;
constexpr imaging::Rgb kSheet{255, 255, 255};
constexpr imaging::Rgb kTileBack{232, 232, 232};

// Three bytes per pixel and no padding between rows, the layout Paste relies on. The cast makes
// the product a size_t before it can overflow an int.
imaging::Raster Filled(int width, int height, imaging::Rgb colour) {
  imaging::Raster raster{width, height, 3, {}, {}};
  raster.pixels.resize(std::size_t(width) * height * 3);
  for (std::size_t i = 0; i < raster.pixels.size(); i += 3) {
    raster.pixels[i] = colour.red;
    raster.pixels[i + 1] = colour.green;
    raster.pixels[i + 2] = colour.blue;
  }
  return raster;
}

// Does not clip: the part must lie wholly inside the sheet at x, y, and both must have three
// channels.
void Paste(const imaging::Raster& part, int x, int y, imaging::Raster& sheet) {
  for (int row = 0; row < part.height; ++row) {
    std::copy_n(&part.pixels[std::size_t(row) * part.width * 3], part.width * 3,
                &sheet.pixels[(std::size_t(y + row) * sheet.width + x) * 3]);
  }
}

// `text` in black across a band of the sheet's colour.
imaging::Raster Label(const std::string& text, int width, int height) {
  imaging::Raster band = Filled(width, height, kSheet);
  imaging::CaptionStyle style;
  style.text = text;
  style.colour = {0, 0, 0};
  (void)imaging::DrawStyledCaption(style, band);
  return band;
}

struct Row {
  std::string label;
  std::vector<std::filesystem::path> pictures;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: velmar-contact-sheet OUT.png LABEL=FOLDER...\n";
    return 2;
  }
  std::vector<Row> rows;
  // Starts at 1 so that folders without pictures still leave a sheet 220 wide, with room for the
  // labels.
  std::size_t columns = 1;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    // Splits at the first equals sign, so a=b=c is label a and folder b=c.
    const std::size_t equals = arg.find('=');
    if (equals == std::string::npos) {
      std::cerr << "velmar-contact-sheet: LABEL=FOLDER, not " << arg << "\n";
      return 2;
    }
    Row row{arg.substr(0, equals), {}};
    for (const auto& entry :
         std::filesystem::directory_iterator(arg.substr(equals + 1))) {
      // The match is exact: .JPG and .jpeg files are left out, and subfolders are not entered.
      if (entry.path().extension() == ".jpg") row.pictures.push_back(entry.path());
    }
    // Directory order is unspecified. Sorting lines up the same picture in one column when the
    // folders hold the same file names.
    std::sort(row.pictures.begin(), row.pictures.end());
    columns = std::max(columns, row.pictures.size());
    rows.push_back(std::move(row));
  }
  // Three columns give 3 * 210 + 10 = 640.
  const int width = int(columns) * (kTile + kGap) + kGap;
  // 34 + 200 + 24 + 10 = 268, so two rows make a sheet 546 high with the closing gap.
  const int row_height = kRowBand + kTile + kNameBand + kGap;
  imaging::Raster sheet = Filled(width, int(rows.size()) * row_height + kGap, kSheet);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const int top = int(r) * row_height + kGap;
    Paste(Label(rows[r].label, width - 2 * kGap, kRowBand), kGap, top, sheet);
    for (std::size_t c = 0; c < rows[r].pictures.size(); ++c) {
      const std::filesystem::path& path = rows[r].pictures[c];
      const base::Result<std::string> bytes = imaging::ReadPictureFile(path.string());
      // A picture that cannot be read or decoded leaves its tile blank; the others keep their
      // columns, as x comes from c.
      if (!bytes) continue;
      base::Result<imaging::Raster> picture =
          imaging::DecodePicture(*bytes, imaging::PictureFormat::kJpeg);
      if (!picture) continue;
      imaging::CompositeOverWhite(*picture);
      const int x = kGap + int(c) * (kTile + kGap);
      const imaging::PictureShape tile{kTile, kTile, 0, kTileBack};
      Paste(imaging::ShapePicture(*picture, tile), x, top + kRowBand, sheet);
      char name[128];
      // The size shown is the decoded picture's, not the tile's, and the kilobytes are rounded
      // down: 2047 bytes read 1K. A name too long for the buffer is cut short.
      std::snprintf(name, sizeof name, "%s %dx%d %lluK", path.stem().string().c_str(),
                    picture->width, picture->height,
                    static_cast<unsigned long long>(bytes->size() / 1024));
      Paste(Label(name, kTile, kNameBand), x, top + kRowBand + kTile, sheet);
    }
  }
  // The output is touched only here, after the whole sheet is encoded, so a usage error leaves an
  // existing file as it was.
  const base::Result<std::string> png = imaging::EncodePng(sheet);
  if (!png || !base::ReplaceFile(argv[1], *png)) {
    std::cerr << "velmar-contact-sheet: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
