#include "harvest/staged_picture.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "base/replace_file.h"
#include "base/sha256.h"
#include "base/system_path.h"
#include "imaging/decode_budget.h"
#include "imaging/fixture_encoders.h"
#include "imaging/jpeg_codec.h"
#include "imaging/stamp_caption.h"
#include "imaging/synthetic_photo.h"
#include "net/download_body.h"
#include "net/transfer_loop.h"
#include "tests/file_bytes.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/route_server.h"

namespace harvest {
namespace {

namespace fs = std::filesystem;

using testing_support::ReadFile;
using testing_support::WriteFile;

// Bare names, not paths, and not those inside subfolders. A set, because a directory is listed in
// no fixed order.
std::set<std::string> FilesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// A pale blue-grey picture: every red pixel on it is the caption's.
imaging::Raster Pale(int width, int height) {
  imaging::Raster raster{width, height, 3, {}, {}};
  // Three bytes a pixel, row after row: 400 x 300 gives 360,000 bytes.
  for (int i = 0; i < width * height; ++i)
    raster.pixels.insert(raster.pixels.end(), {170, 200, 230});
  return raster;
}

// Long enough to reach into a 400-pixel picture from the 530-pixel box it is centred
// in.
const char kCaption[] = "www.velmar.example/QQ:0000-0000-0000-0000";

// Whether `bytes` are a JFIF JPEG of `width` x `height` whose middle holds red
// caption pixels.
bool IsStampedJpeg(const std::string& bytes, int width, int height) {
  // The size and the opening bytes are checked before the pixels, so a picture stored as it came
  // (a PNG) fails at once and the loops below can rely on the dimensions.
  if (bytes.compare(0, 4, "\xFF\xD8\xFF\xE0") != 0) return false;
  const base::Result<imaging::Raster> raster = imaging::DecodeJpeg(bytes);
  if (!raster || raster->width != width || raster->height != height) return false;
  int red = 0;
  // The 30 rows around the middle, where the caption is drawn: 135 to 164 for a height of 300. The
  // height must be at least 30, or the first row would be negative.
  for (int y = height / 2 - 15; y < height / 2 + 15; ++y) {
    for (int x = 0; x < width; ++x) {
      // Pixels are packed three bytes each, so at width 400 the pixel x = 2, y = 135 starts at
      // (135 * 400 + 2) * 3 = 162,006.
      const unsigned char* p = &raster->pixels[(std::size_t(y) * width + x) * 3];
      // The background has red as its weakest channel (170 against 200 and 230), so it falls far
      // short of this margin even after JPEG has shifted the colours a little.
      if (p[0] > p[1] + 80 && p[0] > p[2] + 80) ++red;
    }
  }
  // More than 50 of the 12,000 pixels in a 400-pixel band: a few strays do not pass for a caption.
  return red > 50;
}

class StorePictureTest : public testing::Test {
 protected:
  // The live path of one picture: staged, downloaded on the transfer loop into its
  // temporary file, finished.
  base::Result<void> Store(const std::string& server_path, PictureRequest request) {
    base::Result<std::unique_ptr<StagedPicture>> staged =
        StagePictureFile(std::move(request));
    if (!staged) return std::unexpected(staged.error());
    net::DownloadOrder order;
    order.url = server_.Url(server_path);
    order.path = (*staged)->download_path();
    order.body = (*staged)->download_body();
    if (base::Result<void> done = loop_.Download(std::move(order)).get(); !done)
      return done;
    return (*staged)->Finish();
  }

  testing_support::TempFolder temp_folder_{"store_picture_"};
  fs::path folder_ = temp_folder_.path();
  testing_support::RouteServer server_;
  net::TransferLoop loop_;
};

TEST_F(StorePictureTest, EachReadingStoresAWholePictureOrNothing) {
  const std::string photo = imaging::EncodeJpeg(Pale(400, 300), 90).value();
  const std::string png = imaging::EncodePng(Pale(400, 300)).value();
  const std::string earlier = "an earlier run's picture";
  // The first bytes of a gzip stream, as a server that compresses by itself sends it.
  const std::string kGzip("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xcb\x48\xcd", 13);
  enum Want { kStamped, kAsItCame, kNotStored };
  struct Row {
    const char* name;
    std::string body;
    Reading reading;
    Want want;
    const char* detail;  // part of the failure's detail
    PictureWay way = PictureWay::kReencoded;  // when stored
  };
  const Row kRows[] = {
      {"JPEG", photo, Reading::kCurrent, kStamped, "", PictureWay::kCoefficients},
      {"PNG under a .jpg address", png, Reading::kCurrent, kStamped, ""},
      {"HTML error page", "<html><body>Access denied</body></html>", Reading::kCurrent,
       kNotStored, "HTML"},
      {"empty answer", "", Reading::kCurrent, kNotStored, "empty"},
      {"JPEG cut short", photo.substr(0, photo.size() / 2), Reading::kCurrent, kNotStored,
       "truncated"},
      {"gzip", kGzip, Reading::kCurrent, kNotStored, "gzip"},
      {"legacy: JPEG", photo, Reading::kLegacy, kStamped, ""},
      {"legacy: PNG stays as it came", png, Reading::kLegacy, kAsItCame, "",
       PictureWay::kAsItCame},
      // A 200 with junk once replaced a good picture and was logged "is OK!".
      {"legacy: HTML is no picture", "<html></html>", Reading::kLegacy, kNotStored,
       "HTML"},
      {"legacy: an empty answer", "", Reading::kLegacy, kNotStored, "empty"},
      {"legacy: gzip", kGzip, Reading::kLegacy, kNotStored, "gzip"},
      {"legacy: JPEG cut short", photo.substr(0, photo.size() / 2), Reading::kLegacy,
       kNotStored, "truncated"},
      {"legacy: PNG cut short", png.substr(0, png.size() / 2), Reading::kLegacy,
       kNotStored, "PNG"},
  };
  int n = 0;
  // Held in memory as they download, and spilled to the file from their first byte.
  net::BodyMemory roomy(16 << 20), none(0);
  for (net::BodyMemory* memory : {&roomy, &none})
    for (const Row& row : kRows) {
      SCOPED_TRACE(std::string(memory == &none ? "spilled: " : "") + row.name);
      const std::string path = "/img/" + std::to_string(++n) + ".jpg";
      server_.Set(path, {200, row.body, "image/jpeg"});
      const fs::path target = folder_ / "[A]Main_001.jpg";
      std::ofstream(target, std::ios::binary) << earlier;
      StoredPicture how{.way = PictureWay::kReencoded, .sha256 = "untouched"};
      const base::Result<void> stored =
          Store(path, {.target = base::SystemPath::FromFs(target),
                       .caption = kCaption,
                       .reading = row.reading,
                       .stored = &how,
                       .memory = memory});
      const std::string now = ReadFile(target);
      if (stored) {
        EXPECT_EQ(how.way, row.way);
        // Taken as the stamped picture is written; the one stored as it came is left to
        // be read when the product ends.
        EXPECT_EQ(how.sha256, row.want == kStamped ? base::Sha256Hex(now) : "");
      } else {
        EXPECT_EQ(how.sha256, "untouched") << "nothing is told of a picture not stored";
      }
      switch (row.want) {
        case kStamped: {
          ASSERT_TRUE(stored.has_value()) << stored.error().detail;
          EXPECT_TRUE(IsStampedJpeg(now, 400, 300));
          // Each reading draws its own caption: the legacy one keeps its fixed size and
          // place although it refuses a JPEG cut short.
          imaging::StampOptions options;
          options.legacy = row.reading == Reading::kLegacy;
          EXPECT_EQ(now, imaging::StampPicture(row.body, kCaption, options).value());
          break;
        }
        case kAsItCame:
          ASSERT_TRUE(stored.has_value()) << stored.error().detail;
          EXPECT_EQ(now, row.body);
          break;
        case kNotStored:
          ASSERT_FALSE(stored.has_value());
          EXPECT_EQ(stored.error().code, base::ErrorCode::kDecode);
          EXPECT_NE(stored.error().detail.find(row.detail), std::string::npos)
              << stored.error().detail;
          EXPECT_EQ(now, earlier) << "the earlier picture stays";
          break;
      }
      EXPECT_EQ(FilesIn(folder_), std::set<std::string>{"[A]Main_001.jpg"})
          << "no temporary file is left";
    }
}

TEST_F(StorePictureTest, NothingUnderTheNameWhenThereWasNothingBefore) {
  server_.Set("/img/page.jpg", {200, "<!DOCTYPE html><p>404</p>", "text/html"});
  const fs::path target = folder_ / "[C]DESC_003.jpg";
  const base::Result<void> stored =
      Store("/img/page.jpg", {.target = base::SystemPath::FromFs(target),
                              .caption = "c",
                              .reading = Reading::kCurrent});
  ASSERT_FALSE(stored.has_value());
  EXPECT_TRUE(FilesIn(folder_).empty());
}

// The picture is downloaded into memory while its bound allows, else into its
// temporary file; the stamped picture is written into that one temporary file, which
// reaches its name by one rename: no other name ever appears, and the digest told is
// the stored file's.
TEST_F(StorePictureTest, OneTemporaryRenamedOnceToItsName) {
  const std::string photo = imaging::EncodeJpeg(Pale(400, 300), 90).value();
  const std::string png = imaging::EncodePng(Pale(400, 300)).value();
  struct Row {
    const char* name;
    const std::string& body;
    std::uint64_t bound;
    bool spills;
    PictureWay way;
  };
  const Row kRows[] = {
      {"a JPEG in memory", photo, 1 << 20, false, PictureWay::kCoefficients},
      {"a PNG in memory", png, 1 << 20, false, PictureWay::kReencoded},
      {"a JPEG past the bound", photo, photo.size() / 3, true, PictureWay::kCoefficients},
      {"a PNG past the bound", png, png.size() / 3, true, PictureWay::kReencoded},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    server_.Set("/img/1.jpg", {200, row.body, "image/jpeg"});
    const fs::path target = folder_ / "[B]SKU_001.jpg";
    std::ofstream(target, std::ios::binary) << "an earlier run's picture";
    net::BodyMemory memory(row.bound);
    StoredPicture how;
    base::Result<std::unique_ptr<StagedPicture>> staged =
        StagePictureFile({.target = base::SystemPath::FromFs(target),
                          .caption = kCaption,
                          .reading = Reading::kCurrent,
                          .stored = &how,
                          .memory = &memory});
    ASSERT_TRUE(staged.has_value()) << staged.error().detail;
    const fs::path temporary = (*staged)->download_path();
    EXPECT_EQ(temporary.parent_path(), folder_);
    EXPECT_TRUE(base::IsTemporaryName(temporary.filename().string()));
    struct stat staged_file {};
    ASSERT_EQ(::stat(temporary.c_str(), &staged_file), 0);
    net::DownloadOrder order;
    order.url = server_.Url("/img/1.jpg");
    order.path = temporary.string();
    order.body = (*staged)->download_body();
    ASSERT_TRUE(loop_.Download(std::move(order)).get().has_value());
    EXPECT_EQ(FilesIn(folder_),
              (std::set<std::string>{"[B]SKU_001.jpg", temporary.filename().string()}));
    EXPECT_EQ(ReadFile(temporary), row.spills ? row.body : "")
        << "the download lands in memory within its bound, whole in the file past it";
    ASSERT_TRUE((*staged)->Finish().has_value());
    EXPECT_EQ(memory.held(), 0u);
    EXPECT_EQ(FilesIn(folder_), std::set<std::string>{"[B]SKU_001.jpg"});
    struct stat stored {};
    ASSERT_EQ(::stat(target.c_str(), &stored), 0);
    EXPECT_EQ(stored.st_ino, staged_file.st_ino) << "the stamping wrote a second file";
    const std::string now = ReadFile(target);
    EXPECT_TRUE(IsStampedJpeg(now, 400, 300));
    EXPECT_EQ(how.way, row.way);
    EXPECT_EQ(how.sha256, base::Sha256Hex(now));
    EXPECT_EQ(how.size, now.size());
  }
}

// A write that fails midway (the file may grow no further, as on a full disk) leaves
// neither the picture's name nor its temporary file, whether it fails as the download
// spills or as the stamped picture is written.
TEST_F(StorePictureTest, AWriteFailingMidwayLeavesNoFile) {
  const std::string photo =
      imaging::EncodeJpeg(imaging::SyntheticPhoto(400, 300, 3), 90).value();
  struct Row {
    const char* name;
    std::uint64_t bound;
  };
  const Row kRows[] = {
      {"the stamped picture's write", 1 << 20},
      {"the download's spill", 0},
  };
  // Past this size a write fails with EFBIG rather than ending the process.
  const rlim_t kLimit = 4096;
  ASSERT_GT(photo.size(), 2 * kLimit);
  struct sigaction ignore {
  }, was{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &was), 0);
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    server_.Set("/img/big.jpg", {200, photo, "image/jpeg"});
    net::BodyMemory memory(row.bound);
    rlimit limited = before;
    limited.rlim_cur = kLimit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const base::Result<void> stored =
        Store("/img/big.jpg", {.target = base::SystemPath::FromFs(folder_ / "a.jpg"),
                               .caption = kCaption,
                               .reading = Reading::kCurrent,
                               .memory = &memory});
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
    ASSERT_FALSE(stored.has_value());
    EXPECT_EQ(stored.error().code, base::ErrorCode::kIo) << stored.error().detail;
    EXPECT_TRUE(FilesIn(folder_).empty());
    EXPECT_EQ(memory.held(), 0u);
  }
  sigaction(SIGXFSZ, &was, nullptr);
}

// A picture dropped before its Finish (a stop, a failed download) leaves nothing.
TEST_F(StorePictureTest, AnUnfinishedPictureLeavesNoFile) {
  base::Result<std::unique_ptr<StagedPicture>> staged =
      StagePictureFile({.target = base::SystemPath::FromFs(folder_ / "[A]Main_002.jpg"),
                        .caption = "c",
                        .reading = Reading::kCurrent});
  ASSERT_TRUE(staged.has_value());
  EXPECT_EQ(FilesIn(folder_).size(), 1u);
  staged->reset();
  EXPECT_TRUE(FilesIn(folder_).empty());
  EXPECT_FALSE(StagePictureFile(
                   {.target = base::SystemPath::FromFs(folder_ / "no folder" / "x.jpg"),
                    .caption = "c",
                    .reading = Reading::kLegacy})
                   .has_value())
      << "the legacy reading made its folders up front";
  WriteFile(folder_ / "a file", "x");
  EXPECT_FALSE(
      StagePictureFile({.target = base::SystemPath::FromFs(folder_ / "a file" / "x.jpg"),
                        .caption = "c",
                        .reading = Reading::kCurrent})
          .has_value())
      << "a file where the product's folder would go";
}

// Once a product has reached its bound, a picture that comes in after is not decoded:
// with the whole decode budget spent, a decode would wait for ever.
TEST_F(StorePictureTest, PicturesPastTheProductsBoundAreNotDecoded) {
  const std::string jpeg = imaging::EncodeJpeg(Pale(64, 64), 90).value();
  server_.Set("/a.jpg", {200, jpeg, "image/jpeg"});
  ProductBytes bytes(1);
  ASSERT_FALSE(bytes.Take(2, 2));
  imaging::DecodeBudget& budget = imaging::SharedDecodeBudget();
  const imaging::DecodeBudget::Reservation everything = budget.Reserve(budget.capacity());
  const base::Result<void> stored =
      Store("/a.jpg", {.target = base::SystemPath::FromFs(folder_ / "a.jpg"),
                       .caption = kCaption,
                       .reading = Reading::kCurrent,
                       .style = nullptr,
                       .bytes = &bytes});
  ASSERT_FALSE(stored.has_value());
  EXPECT_EQ(stored.error().code, base::ErrorCode::kTooLarge);
  EXPECT_EQ(stored.error().detail, bytes.Cause());
  EXPECT_TRUE(FilesIn(folder_).empty());
}

// Today's reading makes a product's folder with its first picture.
TEST_F(StorePictureTest, TheFirstPictureMakesItsFolder) {
  const fs::path target = folder_ / "1005" / "[A]Main_001.jpg";
  base::Result<std::unique_ptr<StagedPicture>> staged =
      StagePictureFile({.target = base::SystemPath::FromFs(target),
                        .caption = "c",
                        .reading = Reading::kCurrent});
  ASSERT_TRUE(staged.has_value()) << staged.error().detail;
  EXPECT_TRUE(fs::is_directory(folder_ / "1005"));
  EXPECT_EQ(FilesIn(folder_ / "1005").size(), 1u) << "its temporary alone";
}

}  // namespace
}  // namespace harvest
