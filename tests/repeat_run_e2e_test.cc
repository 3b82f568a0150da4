// A product harvested again against a loopback store: what the record in its folder
// lets the next run skip, keep and fetch.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "base/replace_file.h"
#include "base/sha256.h"
#include "base/system_path.h"
#include "harvest/file_naming.h"
#include "harvest/harvest_item.h"
#include "harvest/log_observer.h"
#include "harvest/prepare_items.h"
#include "harvest/product_record.h"
#include "harvest/run.h"
#include "harvest/stale_temporaries.h"
#include "harvest/texts.h"
#include "imaging/fixture_encoders.h"
#include "imaging/jpeg_codec.h"
#include "imaging/synthetic_photo.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/route_server.h"

namespace fs = std::filesystem;

namespace {

// Harvests one product, item 201, from a loopback server, changes its folder, its record or its
// page, harvests it again, and compares requests, files and record with what the change calls for.
// The fixture serves the page and pictures; Run builds a fresh run state each time, so that one
// run reaches the next only through the folder on disk. The table tests share one server and one
// root folder among their rows, so each row clears the images folder first and measures requests
// as differences. The page must be set before the Run that is to read it.
class Ends : public harvest::RunObserver {
 public:
  void OnItemEnd(const harvest::ItemEnded& event) override { ends.push_back(event); }
  std::vector<harvest::ItemEnded> ends;
};

class RepeatRun : public testing::Test {
 protected:
  void SetUp() override {
    // The first and third pictures are the same bytes at two addresses. The tables still count a
    // download for each, so requests are told apart by address and not by content.
    const std::string picture =
        imaging::EncodeJpeg(imaging::SyntheticPhoto(32, 32, 7), 90).value();
    // The second is stored by decoding and encoding, the others in their coefficients.
    const std::string png = imaging::EncodePng(imaging::SyntheticPhoto(32, 32, 8)).value();
    std::string list;
    for (int n = 1; n <= 3; ++n) {
      const std::string path = "/img/m" + std::to_string(n) + ".jpg";
      // The second picture is a PNG behind a .jpg path and a JPEG content type, so nothing but its
      // bytes tells its format.
      server_.Set(path, {200, n == 2 ? png : picture, "image/jpeg"});
      list += std::string(n > 1 ? "," : "") + "\"" + server_.Url(path) + "\"";
    }
    // A page that names its SKU list, empty, so that the modes with SKU pictures have
    // them all.
    server_.Set(
        "/item/201.html",
        {200,
         "<script>\r\n window.runParams = {\r\n data: {\"imageModule\":{"
         "\"imagePathList\":[" +
             list + "]},\"skuModule\":{}},\r\n csrfToken: 'x'\r\n };\r\n</script>"});
  }

  // One run of the product's line; its end.
  harvest::ItemEnded Run(const std::string& caption, harvest::HarvestTarget target,
                         harvest::RepeatRule rule, harvest::FileNaming naming = {}) {
    // A new state for each call: with nothing kept in memory, whatever the second run skips or
    // keeps it must have learned from the product's folder.
    harvest::RunState run;
    run.url_list = {server_.Url("/item/201.html")};
    run.item_total = 1;
    run.target = target;
    run.save_folder = base::SystemPath::FromFs(root_ / "images") + "/";
    run.caption = caption;
    run.repeat = rule;
    run.pictures.naming = naming;
    run.connections = 1;
    Ends ends;
    // The run holds a plain pointer to this local, which is good only until Run returns; the end
    // is therefore handed back by value.
    run.observer = &ends;
    // Comes after the list, folder and target are set, since the items are worked out from them.
    run.items =
        harvest::PrepareItems(run.url_list, run.save_folder, run.target, run.reading);
    // Must come before the harvest: the table's killed run leaves a temporary of a dead process
    // behind, and no temporary may be in the folder once the second run is over.
    harvest::RemoveStaleTemporaries(run.save_folder);
    harvest::HarvestItem(run, 0);
    // EXPECT and not ASSERT, which can't be used in a function that returns a value. A run without
    // an end is reported here, and the next line then returns an empty event instead of reading
    // past the vector.
    EXPECT_EQ(ends.ends.size(), 1u);
    return ends.ends.empty() ? harvest::ItemEnded{} : ends.ends[0];
  }

  // The product's page naming the first `main` of the main pictures m1, m2, m3, the
  // first `sku` of its SKU pictures s1 and m3 (red, blue), and one description picture.
  // The blue SKU picture is the third main picture too: stored once, and copied.
  void ShopPage(int main, int sku) {
    // Serves only the red SKU picture and the description picture. The main pictures, and with
    // them the blue SKU picture, stay as SetUp put them on the server.
    const std::string picture =
        imaging::EncodeJpeg(imaging::SyntheticPhoto(32, 32, 9), 90).value();
    for (const char* path : {"/img/s1.jpg", "/img/d1.jpg"})
      server_.Set(path, {200, picture, "image/jpeg"});
    server_.Set("/desc/201.html",
                {200, "<p><img src=\"" + server_.Url("/img/d1.jpg") + "\"></p>"});
    std::string mains;
    // Commas go before every entry but the first, which keeps the JSON valid for any count; main =
    // 2 lists m1 and m2.
    for (int n = 1; n <= main; ++n)
      mains += std::string(n > 1 ? "," : "") + "\"" +
               server_.Url("/img/m" + std::to_string(n) + ".jpg") + "\"";
    // ShopPage(3, 2) names m3 twice, as third main picture and as blue SKU picture. ShopPage(2, 1)
    // names it nowhere, so shrinking the page drops two files that came from one address.
    const std::string skus[] = {server_.Url("/img/s1.jpg"), server_.Url("/img/m3.jpg")};
    // The sku_by_value naming puts these values into file names, as in [B]SKU_001_红色.jpg, so they
    // must agree with the names expected in the table below.
    const char* values[] = {"红色", "蓝色"};
    std::string sku_values;
    for (int n = 0; n < sku; ++n)
      sku_values += std::string(n > 0 ? "," : "") + "{\"skuPropertyImagePath\":\"" +
                    skus[n] + "\",\"propertyValueDisplayName\":\"" + values[n] + "\"}";
    // Replaces the page SetUp set at the same address, so a later run sees the same product with
    // other contents. The description is always named, whether or not the run's target reads it.
    server_.Set("/item/201.html",
                {200,
                 "<script>\r\n window.runParams = {\r\n data: {\"imageModule\":{"
                 "\"imagePathList\":[" +
                     mains +
                     "]},\"skuModule\":{\"productSKUPropertyList\":[{"
                     "\"skuPropertyName\":\"Color\",\"skuPropertyValues\":[" +
                     sku_values + "]}]},\"descriptionModule\":{\"descriptionUrl\":\"" +
                     server_.Url("/desc/201.html") +
                     "\"}},\r\n csrfToken: 'x'\r\n };\r\n</script>"});
  }

  // The folder is named after the item number in the page's address, /item/201.html.
  fs::path Folder() const { return root_ / "images" / "201"; }
  // Counts the main pictures' addresses since the server started. The red SKU picture's requests
  // must be added by the caller, and the description picture's are in neither sum.
  int PictureHits() const {
    return server_.Hits("/img/m1.jpg") + server_.Hits("/img/m2.jpg") +
           server_.Hits("/img/m3.jpg");
  }

  testing_support::TempFolder temp_folder_{"repeat_run_e2e_"};
  // Initialised from temp_folder_, so it must stay declared after it.
  fs::path root_ = temp_folder_.path();
  testing_support::RouteServer server_;
};

TEST_F(RepeatRun, ASecondRunDoesOnlyWhatIsMissing) {
  using harvest::HarvestTarget;
  using harvest::ItemOutcome;
  using harvest::RepeatRule;
  // The last three numbers describe the second run alone. Where it harvests, downloads and kept
  // pictures add up to the page's three: 1 + 2 after one loss, 3 + 0 when everything is done
  // again. A skipped product counts 0 for both.
  struct Row {
    const char* name;
    std::function<void(const fs::path& folder)> between;  // what happens after run one
    std::string caption;
    HarvestTarget target;
    RepeatRule rule;
    ItemOutcome want;
    int want_page_hits, want_picture_hits, want_kept;
  };
  const Row kRows[] = {
      {"all done: no request at all", [](const fs::path&) {}, "c", HarvestTarget::kMain,
       RepeatRule::kSkipDone, ItemOutcome::kSkipped, 0, 0, 0},
      {"one picture deleted by hand: only it is fetched",
       [](const fs::path& folder) { fs::remove(folder / "[A]Main_002.jpg"); }, "c",
       HarvestTarget::kMain, RepeatRule::kSkipDone, ItemOutcome::kHarvested, 1, 1, 2},
      {"one picture cut short: only it is fetched",
       [](const fs::path& folder) { fs::resize_file(folder / "[A]Main_003.jpg", 10); },
       "c", HarvestTarget::kMain, RepeatRule::kSkipDone, ItemOutcome::kHarvested, 1, 1,
       2},
      {"one picture zeroed to its own size: only it is fetched",
       [](const fs::path& folder) {
         // The size has to be read before the file is opened for writing, because opening
         // truncates it to zero.
         const auto size = fs::file_size(folder / "[A]Main_002.jpg");
         // The length stays what the record says, so a check of sizes would pass this file; only
         // the digest gives it away.
         std::ofstream(folder / "[A]Main_002.jpg", std::ios::binary)
             << std::string(size, '\0');
       },
       "c", HarvestTarget::kMain, RepeatRule::kSkipDone, ItemOutcome::kHarvested, 1, 1,
       2},
      {"caption changed: harvested again", [](const fs::path&) {}, "other caption",
       HarvestTarget::kMain, RepeatRule::kSkipDone, ItemOutcome::kHarvested, 1, 3, 0},
      {"mode changed: harvested again", [](const fs::path&) {}, "c", HarvestTarget::kAll,
       RepeatRule::kSkipDone, ItemOutcome::kHarvested, 1, 3, 0},
      {"--again: harvested again", [](const fs::path&) {}, "c", HarvestTarget::kMain,
       RepeatRule::kAgain, ItemOutcome::kHarvested, 1, 3, 0},
      {"--only-failed with a picture gone: the record says harvested, so skipped",
       [](const fs::path& folder) { fs::remove(folder / "[A]Main_001.jpg"); }, "c",
       HarvestTarget::kMain, RepeatRule::kOnlyFailed, ItemOutcome::kSkipped, 0, 0, 0},
      {"a killed run (record partial, a temporary left): the missing picture only",
       [](const fs::path& folder) {
         // Starts from the record run one really wrote, so that address, caption and mode still
         // match and only the lost picture is left to do.
         harvest::ProductRecord record =
             harvest::ReadProductRecord(base::SystemPath::FromFs(folder) + "/").value();
         record.outcome = "partial";
         // The record's entry and the file go together, as if the run had ended before its third
         // picture was stored.
         record.pictures.pop_back();
         fs::remove(folder / "[A]Main_003.jpg");
         // An ASSERT inside a lambda leaves only the lambda: the failure is reported, but the row
         // still goes on to its second run.
         ASSERT_TRUE(
             harvest::WriteProductRecord(base::SystemPath::FromFs(folder) + "/", record));
         // A dead process's temporary: no process has the id 2^22 + 1 (beyond the
         // kernel's largest).
         std::ofstream(folder / "[A]Main_003.jpg.part-4194305-0") << "half";
       },
       "c", HarvestTarget::kMain, RepeatRule::kSkipDone, ItemOutcome::kHarvested, 1, 1,
       2},
      {"--only-failed after a partial run: runs, fetching the missing picture only",
       [](const fs::path& folder) {
         harvest::ProductRecord record =
             harvest::ReadProductRecord(base::SystemPath::FromFs(folder) + "/").value();
         // This outcome is what lets --only-failed run the product. The earlier --only-failed row
         // also lacks a picture, but its record still says harvested and it is skipped.
         record.outcome = "partial";
         // Drops the first picture where the row before drops the last, so the two kept ones now
         // stand behind the gap.
         record.pictures.erase(record.pictures.begin());
         fs::remove(folder / "[A]Main_001.jpg");
         ASSERT_TRUE(
             harvest::WriteProductRecord(base::SystemPath::FromFs(folder) + "/", record));
       },
       "c", HarvestTarget::kMain, RepeatRule::kOnlyFailed, ItemOutcome::kHarvested, 1, 1,
       2},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // Without this the first run would find the previous row's finished record and skip, and the
    // row would not start from a full harvest.
    fs::remove_all(root_ / "images");
    const harvest::ItemEnded first =
        Run("c", HarvestTarget::kMain, RepeatRule::kSkipDone);
    // These are preconditions of the row, hence ASSERT: with fewer than three pictures stored at
    // first, the second run's counts would mean nothing.
    ASSERT_EQ(harvest::OutcomeName(first.outcome), "harvested");
    ASSERT_EQ(first.main, 3);
    row.between(Folder());
    // The server's counters run on across rows, so the base is taken after the first run. In the
    // second row the pictures stand at 3 + 3 = 6 here and at 7 after the second run, a difference
    // of 1.
    const int page_hits = server_.Hits("/item/201.html");
    const int picture_hits = PictureHits();

    const harvest::ItemEnded second = Run(row.caption, row.target, row.rule);
    EXPECT_EQ(harvest::OutcomeName(second.outcome), harvest::OutcomeName(row.want));
    EXPECT_EQ(server_.Hits("/item/201.html") - page_hits, row.want_page_hits);
    EXPECT_EQ(PictureHits() - picture_hits, row.want_picture_hits);
    EXPECT_EQ(second.kept, row.want_kept);
    if (row.want != ItemOutcome::kSkipped) {
      // Kept pictures count as main pictures too, so the total is three even where one was
      // downloaded.
      EXPECT_EQ(second.main, 3);
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(Folder()))
      EXPECT_FALSE(base::IsTemporaryName(entry.path().filename().string()))
          << entry.path();
    // The record names every picture as it now is.
    const harvest::ProductRecord record =
        harvest::ReadProductRecord(base::SystemPath::FromFs(Folder()) + "/").value();
    // Skipped rows are left out because a skip repairs nothing: the --only-failed row still lacks
    // [A]Main_001.jpg, and its recorded picture would not be intact.
    if (row.want != ItemOutcome::kSkipped) {
      EXPECT_EQ(record.outcome, "harvested");
      // Taken from the second run's caption, so the row with another caption shows that the old
      // fingerprint was replaced.
      EXPECT_EQ(record.caption_fingerprint, harvest::CaptionFingerprint(row.caption));
      ASSERT_EQ(record.pictures.size(), 3u);
      for (const harvest::RecordedPicture& picture : record.pictures)
        EXPECT_TRUE(
            harvest::PictureIntact(base::SystemPath::FromFs(Folder()) + "/", picture))
            << picture.name;
    }
  }
}

TEST_F(RepeatRun, TheRecordNamesEachPictureItsSourceSizeAndDigest) {
  Run("c", harvest::HarvestTarget::kMain, harvest::RepeatRule::kSkipDone);
  const harvest::ProductRecord record =
      harvest::ReadProductRecord(base::SystemPath::FromFs(Folder()) + "/").value();
  EXPECT_EQ(record.address, server_.Url("/item/201.html"));
  EXPECT_EQ(record.mode, "0");
  EXPECT_EQ(record.outcome, "harvested");
  EXPECT_EQ(record.cause, "");
  // Only the length is checked, as the value depends on the clock.
  EXPECT_EQ(record.time.size(), 20u) << record.time;
  ASSERT_EQ(record.pictures.size(), 3u);
  EXPECT_EQ(record.pictures[1].name, "[A]Main_002.jpg");
  EXPECT_EQ(record.pictures[1].address, server_.Url("/img/m2.jpg"));
  // This is the picture served as PNG and encoded anew, so the size recorded has to be that of the
  // stored file and not of the download.
  EXPECT_EQ(record.pictures[1].size, fs::file_size(Folder() / "[A]Main_002.jpg"));
  // Taken as each picture was written, whichever way it was stored.
  for (const harvest::RecordedPicture& picture : record.pictures) {
    SCOPED_TRACE(picture.name);
    std::ifstream in(Folder() / picture.name, std::ios::binary);
    // The extra parentheses keep this from being parsed as the declaration of a function.
    const std::string bytes((std::istreambuf_iterator<char>(in)),
                            std::istreambuf_iterator<char>());
    EXPECT_EQ(picture.sha256, base::Sha256Hex(bytes));
    EXPECT_EQ(picture.size, bytes.size());
  }
  EXPECT_TRUE(fs::exists(Folder() / harvest::kProductRecordName));
}

// A page that names fewer pictures than it did: the files it no longer names leave the
// product's folder for its removed folder, and the record names only what is there.
TEST_F(RepeatRun, PicturesThePageNoLongerNamesAreMovedAside) {
  ASSERT_EQ(Run("c", harvest::HarvestTarget::kMain, harvest::RepeatRule::kSkipDone).main,
            3);
  server_.Set("/item/201.html",
              {200,
               "<script>\r\n window.runParams = {\r\n data: {\"imageModule\":{"
               "\"imagePathList\":[\"" +
                   server_.Url("/img/m1.jpg") +
                   "\"]},\"skuModule\":{}},\r\n csrfToken: 'x'\r\n };\r\n</script>"});
  // Needs kAgain: after a complete first run with the same caption and mode, kSkipDone would skip
  // the product without requesting the page and never see that it shrank.
  const harvest::ItemEnded again =
      Run("c", harvest::HarvestTarget::kMain, harvest::RepeatRule::kAgain);
  EXPECT_EQ(again.outcome, harvest::ItemOutcome::kHarvested);
  // Compared unsorted, so the names must also come in this order.
  EXPECT_EQ(again.removed,
            (std::vector<std::string>{"[A]Main_002.jpg", "[A]Main_003.jpg"}));
  EXPECT_TRUE(fs::is_regular_file(Folder() / "[A]Main_001.jpg"));
  EXPECT_FALSE(fs::exists(Folder() / "[A]Main_002.jpg"));
  EXPECT_TRUE(fs::is_regular_file(Folder() / "removed" / "[A]Main_002.jpg"));
  EXPECT_TRUE(fs::is_regular_file(Folder() / "removed" / "[A]Main_003.jpg"));
  const harvest::ProductRecord record =
      harvest::ReadProductRecord(base::SystemPath::FromFs(Folder()) + "/").value();
  // The record must shrink with the folder; an entry for a file moved aside would look like a
  // missing picture to the next run.
  ASSERT_EQ(record.pictures.size(), 1u);
  EXPECT_EQ(record.pictures[0].name, "[A]Main_001.jpg");
}

// A shrunk page under each file naming: the files of the kinds read again that it no
// longer names go to removed/, whatever their names look like, copies included; the
// kinds not read this run keep theirs; and a record of an earlier version, which names
// no kinds, still has the design's files moved by their names.
TEST_F(RepeatRun, AShrunkPageMovesItsDroppedFilesAsideUnderEveryNaming) {
  using harvest::FileNaming;
  using harvest::HarvestTarget;
  using harvest::NameScheme;
  using harvest::PictureKind;
  using harvest::RepeatRule;
  using Named = std::pair<std::string, PictureKind>;
  const auto no_change = [](const fs::path&) {};
  struct Row {
    const char* name;
    FileNaming naming;
    HarvestTarget first, second;
    RepeatRule rule;
    std::function<void(const fs::path& folder)> between;  // what happens after run one
    std::vector<std::string> removed;
    std::vector<Named> recorded;          // the second record's pictures
    std::vector<std::string> also_there;  // files the second run leaves alone
    int fetched;                          // pictures the second run downloads
  };
  // Lists are in name order, because the recorded pairs are sorted before they are compared.
  const std::vector<Named> design = {{"[A]Main_001.jpg", PictureKind::kMain},
                                     {"[A]Main_002.jpg", PictureKind::kMain},
                                     {"[B]SKU_001.jpg", PictureKind::kSku}};
  // With three main and two SKU pictures the names run 201.jpg, 201_1.jpg, 201_2.jpg, then
  // 201_3.jpg and 201_4.jpg. With two and one they end at 201_2.jpg, which changes from a main to
  // a SKU picture; the last two names are dropped.
  const std::vector<Named> ozon = {{"201.jpg", PictureKind::kMain},
                                   {"201_1.jpg", PictureKind::kMain},
                                   {"201_2.jpg", PictureKind::kSku}};
  // The first run stores five main and SKU files from four downloads, m3 being copied. After the
  // page shrinks, a full second run downloads m1, m2 and s1, hence 3 in the kAgain rows.
  const Row kRows[] = {
      {"design names",
       {},
       HarvestTarget::kMain,
       HarvestTarget::kMain,
       RepeatRule::kAgain,
       no_change,
       {"[A]Main_003.jpg", "[B]SKU_002.jpg"},
       design,
       {},
       3},
      {"design names, the SKU pictures by their values",
       {.scheme = NameScheme::kDesign, .sku_by_value = true},
       HarvestTarget::kMain,
       HarvestTarget::kMain,
       RepeatRule::kAgain,
       no_change,
       {"[A]Main_003.jpg", "[B]SKU_002_蓝色.jpg"},
       {{"[A]Main_001.jpg", PictureKind::kMain},
        {"[A]Main_002.jpg", PictureKind::kMain},
        {"[B]SKU_001_红色.jpg", PictureKind::kSku}},
       {},
       3},
      // The SKU pictures are numbered on behind the main ones: the red one moves up to
      // the name the third main picture had.
      {"ozon names",
       {.scheme = NameScheme::kOzon},
       HarvestTarget::kMain,
       HarvestTarget::kMain,
       RepeatRule::kAgain,
       no_change,
       {"201_3.jpg", "201_4.jpg"},
       ozon,
       {},
       3},
      {"shopee names",
       {.scheme = NameScheme::kShopee},
       HarvestTarget::kMain,
       HarvestTarget::kMain,
       RepeatRule::kAgain,
       no_change,
       {"201_04.jpg", "201_05.jpg"},
       {{"201_01.jpg", PictureKind::kMain},
        {"201_02.jpg", PictureKind::kMain},
        {"201_03.jpg", PictureKind::kSku}},
       {},
       3},
      {"ozon names, a picture deleted by hand: the others kept, not fetched",
       {.scheme = NameScheme::kOzon},
       HarvestTarget::kMain,
       HarvestTarget::kMain,
       RepeatRule::kSkipDone,
       [](const fs::path& folder) { fs::remove(folder / "201.jpg"); },
       {"201_3.jpg", "201_4.jpg"},
       ozon,
       {},
       2},
      {"ozon names, the description not read again keeps its file",
       {.scheme = NameScheme::kOzon},
       HarvestTarget::kAll,
       HarvestTarget::kMain,
       RepeatRule::kAgain,
       no_change,
       {"201_3.jpg", "201_4.jpg"},
       ozon,
       {"[C]DESC_001.jpg"},
       3},
      {"design names, a record of an earlier version without kinds",
       {},
       HarvestTarget::kMain,
       HarvestTarget::kMain,
       RepeatRule::kSkipDone,
       [](const fs::path& folder) {
         const base::SystemPath dir = base::SystemPath::FromFs(folder) + "/";
         harvest::ProductRecord record = harvest::ReadProductRecord(dir).value();
         // Clears the kind of every entry, which leaves the file names as the only sign of what
         // each picture is.
         for (harvest::RecordedPicture& picture : record.pictures) picture.kind.reset();
         ASSERT_TRUE(harvest::WriteProductRecord(dir, record));
         // Guards the row itself: if the written form still held a kind, the row would pass
         // without trying the older record.
         ASSERT_EQ(harvest::FormatProductRecord(record).find("\"kind\""),
                   std::string::npos);
         // With all files intact kSkipDone would skip the product and the shrunk page would go
         // unread. The deleted picture forces the run, and is the one download the row expects.
         fs::remove(folder / "[A]Main_001.jpg");
       },
       {"[A]Main_003.jpg", "[B]SKU_002.jpg"},
       design,
       {},
       1},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(root_ / "images");
    // Set again for each row, since the row before left the shrunk page on the server.
    ShopPage(3, 2);
    const harvest::ItemEnded first =
        Run("c", row.first, RepeatRule::kSkipDone, row.naming);
    ASSERT_EQ(harvest::OutcomeName(first.outcome), "harvested") << first.error;
    // The picture shared by the third main and the blue SKU counts twice: 3 + 2. The description
    // picture is not in this sum, so the kAll row gives 5 as well.
    ASSERT_EQ(first.main + first.sku, 5);
    row.between(Folder());
    // Must fall between the two runs; the hit count is taken after it and before the second run,
    // so that it covers that run alone.
    ShopPage(2, 1);
    const int hits = PictureHits() + server_.Hits("/img/s1.jpg");

    const harvest::ItemEnded second = Run("c", row.second, row.rule, row.naming);
    EXPECT_EQ(harvest::OutcomeName(second.outcome), "harvested") << second.error;
    EXPECT_EQ(second.main + second.sku, 3);
    EXPECT_EQ(PictureHits() + server_.Hits("/img/s1.jpg") - hits, row.fetched);
    std::vector<std::string> removed = second.removed;
    // The expected names are listed in sorted order, so the order of moving does not matter here.
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, row.removed);
    for (const std::string& name : row.removed) {
      EXPECT_FALSE(fs::exists(Folder() / name)) << name;
      EXPECT_TRUE(fs::is_regular_file(Folder() / "removed" / name)) << name;
    }
    // The description file of the kAll row stays in the folder although the second record,
    // compared in full below, no longer lists it.
    for (const std::string& name : row.also_there)
      EXPECT_TRUE(fs::is_regular_file(Folder() / name)) << name;
    const base::SystemPath dir = base::SystemPath::FromFs(Folder()) + "/";
    const harvest::ProductRecord record = harvest::ReadProductRecord(dir).value();
    std::vector<Named> recorded;
    for (const harvest::RecordedPicture& picture : record.pictures) {
      // Matters most where a name passes to another picture: 201_2.jpg first held m3 and then the
      // red SKU picture, and its recorded size and digest must fit the new contents.
      EXPECT_TRUE(harvest::PictureIntact(dir, picture)) << picture.name;
      // Also holds for the row whose kinds were cleared: the second run must write one for every
      // picture, the kept ones included. ASSERT, because the next line dereferences it.
      ASSERT_TRUE(picture.kind.has_value()) << picture.name;
      recorded.emplace_back(picture.name, *picture.kind);
    }
    std::sort(recorded.begin(), recorded.end());
    EXPECT_EQ(recorded, row.recorded);
  }
}

}  // namespace
