// The current reading's outcomes end to end, one product after the other against a
// loopback store: the robot check, the 404 page, a page no reader knows, the shell
// format, and the later lines on a blocked host that are not fetched at all.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/run_log.h"
#include "base/system_path.h"
#include "harvest/harvest_item.h"
#include "harvest/log_observer.h"
#include "harvest/prepare_items.h"
#include "harvest/run.h"
#include "harvest/texts.h"
#include "imaging/jpeg_codec.h"
#include "imaging/synthetic_photo.h"
#include "tests/fixtures/temp_folder.h"
#include "tests/host_server.h"
#include "tests/route_server.h"

namespace fs = std::filesystem;

namespace {

// Keeps the events in order; the items here run one after the other on this thread.
class Recorder : public harvest::RunObserver {
 public:
  // The log observer gets the current reading, so its lines come out in the wording of
  // `UserTexts()`, which the tests compare them with. `log` is shared: the test keeps its own
  // pointer and reads the lines back after the harvest.
  explicit Recorder(std::shared_ptr<base::RunLog> log)
      : log_(log, harvest::Reading::kCurrent) {}
  void OnItemRead(const harvest::ItemRead& event) override { log_.OnItemRead(event); }
  // The event is copied before it is passed on, so a test can check the same event twice: its
  // fields in `pictures` and its wording in the log.
  void OnPicture(const harvest::PictureDone& event) override {
    pictures.push_back(event);
    log_.OnPicture(event);
  }
  void OnItemEnd(const harvest::ItemEnded& event) override {
    ends.push_back(event);
    log_.OnItemEnd(event);
  }
  void OnRunEnd(const harvest::RunEnded& event) override { log_.OnRunEnd(event); }

  std::vector<harvest::PictureDone> pictures;
  // Entries stand in the order the products ended. The tests harvest index 0 upwards on one
  // thread, so `ends[i]` belongs to `url_list[i]`, which carries line number i + 1.
  std::vector<harvest::ItemEnded> ends;

 private:
  harvest::LogObserver log_;
};

// A run of `urls` in the current reading, every kind of picture, into root/images,
// its lines prepared; the products are harvested by the test, one after the other.
harvest::RunState CurrentRun(harvest::UrlList urls, const fs::path& root,
                             harvest::RunObserver& observer) {
  // The state is filled by hand instead of through `StartRun`, so no job list is read and no start
  // or end event is sent. No browser is set either, which is why a shell page ends with its SKU
  // and description kinds unread.
  harvest::RunState run;
  run.url_list = std::move(urls);
  // The count comes from `run.url_list`, since `urls` has been moved from by now.
  run.item_total = run.url_list.size();
  run.target = harvest::HarvestTarget::kAll;
  run.reading = harvest::Reading::kCurrent;
  // The closing slash matters: names are appended to this path as plain text, as in `save_folder +
  // "unrecognised-pages/102-"` further down.
  run.save_folder = base::SystemPath::FromFs(root / "images") + "/";
  run.caption = "c";
  // The state keeps a bare pointer, so the observer has to outlive each `HarvestItem` call made
  // with this run.
  run.observer = &observer;
  // This comes last because it reads the list, folder, target and reading set above; changing one
  // of them afterwards would leave the prepared items out of step with the run.
  run.items =
      harvest::PrepareItems(run.url_list, run.save_folder, run.target, run.reading);
  return run;
}

TEST(CurrentReading, OutcomesOfPagesThatAreNoProductAndTheBlockedHost) {
  const testing_support::TempFolder root_folder("current_reading_e2e_");
  const fs::path root = root_folder.path();
  testing_support::RouteServer server;
  const std::string picture =
      imaging::EncodeJpeg(imaging::SyntheticPhoto(32, 32, 7), 90).value();
  server.Set("/img/s1.jpg", {200, picture, "image/jpeg"});
  server.Set("/img/s2.jpg", {200, picture, "image/jpeg"});
  // The answer has status 200, so the not-found outcome has to come from the page's title, not
  // from the HTTP status.
  server.Set("/item/101.html",
             {200, R"(<meta property="og:title" content="404 page"><p>Not here</p>)"});
  server.Set("/item/102.html", {200, "<html><body>A page of another kind</body></html>"});
  // The first address carries a `_.webp` ending and the second is plain. The reading should cut
  // the ending and ask for the original, so the picture event below is expected to name
  // `/img/s1.jpg`.
  server.Set("/item/103.html", {200,
                                "<script>window.runParams = {\n};\nwindow._d_c_.DCData = "
                                "{\"imagePathList\":[\"" +
                                    server.Url("/img/s1.jpg") + "_.webp\",\"" +
                                    server.Url("/img/s2.jpg") + "\"]};</script>"});
  // This page comes before 105 on purpose: meeting the robot check here is what makes the run
  // leave the host alone for the following line.
  server.Set("/item/104.html",
             {200, "<script>window._config_ = {\"action\":\"captcha\"};</script>"});
  // A working page, so that a request slipping past the block would succeed and show up both as a
  // hit and as a different outcome.
  server.Set("/item/105.html", {200, "never asked for"});

  // Line n holds item 100 + n, which the checks below rely on. The query and fragment imitate a
  // pasted address; hits and the kept page's address are later compared without them.
  harvest::UrlList urls;
  for (int id = 101; id <= 105; ++id)
    urls.push_back(server.Url("/item/" + std::to_string(id) + ".html?spm=x#top"));
  auto log = std::make_shared<base::MemoryRunLog>();
  Recorder recorder(log);
  harvest::RunState run = CurrentRun(urls, root, recorder);
  for (std::size_t i = 0; i < run.url_list.size(); ++i) harvest::HarvestItem(run, i);
  recorder.OnRunEnd({.blocked = 2});

  ASSERT_EQ(recorder.ends.size(), 5u);
  struct Want {
    harvest::ItemOutcome outcome;
    bool read;
    bool held_back;
  };
  const Want kWant[] = {
      {harvest::ItemOutcome::kNotFound, false, false},
      {harvest::ItemOutcome::kUnrecognised, false, false},
      {harvest::ItemOutcome::kPartial, true, false},
      {harvest::ItemOutcome::kBlocked, false, false},
      {harvest::ItemOutcome::kBlocked, false, true},
  };
  for (std::size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1));
    const harvest::ItemEnded& end = recorder.ends[i];
    EXPECT_EQ(end.line, i + 1);
    EXPECT_EQ(end.item_id, std::to_string(101 + i));
    EXPECT_EQ(harvest::OutcomeName(end.outcome), harvest::OutcomeName(kWant[i].outcome));
    EXPECT_EQ(end.format.has_value(), kWant[i].read);
    EXPECT_EQ(end.held_back, kWant[i].held_back);
    // None of the five rows wants a harvested product, so each end must carry an error text here.
    EXPECT_EQ(end.error.empty(), kWant[i].outcome == harvest::ItemOutcome::kHarvested);
  }
  // The shell: its main pictures as originals; the SKU and description kinds the mode
  // asks for are not there without the browser, so the product is not harvested.
  EXPECT_EQ(harvest::FormatName(*recorder.ends[2].format), "dcdata");
  EXPECT_EQ(recorder.ends[2].error,
            "sku and desc pictures not read: the page needs the browser, which is off");
  // Nothing is missing for another reason than being unavailable without the browser; the next
  // check but one pins both lists to SKU and description.
  EXPECT_EQ(recorder.ends[2].missing, recorder.ends[2].unavailable);
  EXPECT_EQ(recorder.ends[2].main, 2);
  EXPECT_EQ(recorder.ends[2].unavailable,
            (std::vector<harvest::PictureKind>{harvest::PictureKind::kSku,
                                               harvest::PictureKind::kDesc}));
  // Two events for the whole run, both from item 103; the other four lines must not report a
  // picture.
  ASSERT_EQ(recorder.pictures.size(), 2u);
  EXPECT_EQ(recorder.pictures[0].address, server.Url("/img/s1.jpg"));
  EXPECT_TRUE(fs::is_regular_file(root / "images" / "103" / "[A]Main_002.jpg"));
  // Each page was asked for once, but the one behind the block: never.
  for (int id = 101; id <= 104; ++id)
    EXPECT_EQ(server.Hits("/item/" + std::to_string(id) + ".html"), 1) << id;
  EXPECT_EQ(server.Hits("/item/105.html"), 0);
  // A product that stored nothing leaves no folder.
  for (const char* id : {"101", "102", "104", "105"})
    EXPECT_FALSE(fs::exists(root / "images" / id)) << id;

  // The unrecognised page is kept, compressed, for a report.
  const std::string kept_page = recorder.ends[1].kept_page.native();
  // The name is checked at both ends only. The part between `102-` and `.html.gz` is left open.
  EXPECT_TRUE(
      kept_page.starts_with((run.save_folder + "unrecognised-pages/102-").native()));
  EXPECT_TRUE(kept_page.ends_with(".html.gz"));
  EXPECT_TRUE(fs::is_regular_file(kept_page));
  {
    std::string unpacked;
    std::FILE* gunzip = ::popen(("gzip -dc '" + kept_page + "'").c_str(), "r");
    ASSERT_NE(gunzip, nullptr);
    char piece[4096];
    // `fread` returns 0 at the end of the pipe, which ends the loop; a short last piece is
    // appended with its real length `got`.
    for (std::size_t got; (got = std::fread(piece, 1, sizeof piece, gunzip)) > 0;)
      unpacked.append(piece, got);
    ::pclose(gunzip);
    EXPECT_TRUE(unpacked.starts_with(
        "<!-- velmar kept this page: " + server.Url("/item/102.html") + " at "))
        << unpacked;
    // After the one-line note the page must follow byte for byte, so a report shows what the
    // server really sent.
    EXPECT_TRUE(
        unpacked.ends_with(" -->\n<html><body>A page of another kind</body></html>"))
        << unpacked;
  }
  EXPECT_NE(recorder.ends[1].error.find("the page is kept in " + kept_page),
            std::string::npos);
  const harvest::Texts& t = harvest::UserTexts();
  const std::vector<std::string> lines = log->Lines();
  const std::vector<std::string> want = {
      t.item_intro + "1" + t.item_outro + t.not_found,
      t.item_intro + "2" + t.item_outro + t.unrecognised + t.page_kept + kept_page,
      std::string(harvest::kAsterisks) + "\r\n" + t.start_intro + "3" + t.start_middle +
          "103" + t.start_outro,
      t.line_intro + "3" + t.line_outro + "DownLoading_Main_ 1 is OK!",
      t.line_intro + "3" + t.line_outro + "DownLoading_Main_ 2 is OK!",
      t.item_intro + "3" + t.item_outro + t.unread_sku_desc + t.causes.browser_off,
      std::string(harvest::kAsterisks) + "\r\n" + t.end_intro + "3" + t.end_count_intro +
          "1" + t.end_count_middle + "0" + t.end_count_outro,
      t.item_intro + "4" + t.item_outro + t.blocked,
      t.item_intro + "5" + t.item_outro + t.held_back,
      t.blocked_summary_intro + "2" + t.blocked_summary_outro,
  };
  EXPECT_EQ(lines, want);
  fs::remove_all(root);
}

// The robot check reached by a redirect: its page holds none of the markers, its
// address does.
TEST(CurrentReading, BlockReachedByARedirect) {
  testing_support::HostServer server([](const testing_support::SeenRequest& request) {
    if (request.target == "/item/7.html") {
      return testing_support::Reply{
          .status = 302,
          .headers = {{"Location", "/item/7.html/_____tmd_____/punish?x5step=2"}}};
    }
    return testing_support::Reply{.body = "<html><body>Loading</body></html>"};
  });
  const std::string base = "http://127.0.0.1:" + std::to_string(server.port());
  harvest::RunState run;
  run.url_list = {base + "/item/7.html", base + "/item/8.html"};
  run.item_total = 2;
  run.reading = harvest::Reading::kCurrent;
  const testing_support::TempFolder save_folder("current_reading_redirect_");
  run.save_folder = base::SystemPath::FromNative(save_folder.slashed());
  auto log = std::make_shared<base::MemoryRunLog>();
  Recorder recorder(log);
  run.observer = &recorder;
  run.items =
      harvest::PrepareItems(run.url_list, run.save_folder, run.target, run.reading);
  // The order is the point: index 0 meets the check and marks the host, and index 1, on the same
  // host and port, must then end without a request.
  harvest::HarvestItem(run, 0);
  harvest::HarvestItem(run, 1);

  ASSERT_EQ(recorder.ends.size(), 2u);
  EXPECT_EQ(recorder.ends[0].outcome, harvest::ItemOutcome::kBlocked);
  EXPECT_FALSE(recorder.ends[0].held_back);
  EXPECT_NE(recorder.ends[0].error.find("/_____tmd_____/punish"), std::string::npos)
      << recorder.ends[0].error;
  EXPECT_EQ(recorder.ends[1].outcome, harvest::ItemOutcome::kBlocked);
  EXPECT_TRUE(recorder.ends[1].held_back);
  const std::vector<testing_support::SeenRequest> seen = server.Requests();
  ASSERT_EQ(seen.size(), 2u) << "the page and its redirect, nothing for line 2";
  EXPECT_EQ(seen[1].target, "/item/7.html/_____tmd_____/punish?x5step=2");
  fs::remove_all(run.save_folder.fs());
}

// `text` compressed by gzip(1).
std::string Gzipped(const fs::path& scratch, const std::string& text) {
  { std::ofstream(scratch, std::ios::binary) << text; }
  std::string packed;
  // gzip is a separate process reading the scratch file from disk. The temporary stream above is
  // destroyed at the end of its statement, so the text is flushed before this starts.
  std::FILE* gzip = ::popen(("gzip -c '" + scratch.string() + "'").c_str(), "r");
  if (gzip == nullptr) return packed;
  char piece[4096];
  for (std::size_t got; (got = std::fread(piece, 1, sizeof piece, gzip)) > 0;)
    packed.append(piece, got);
  ::pclose(gzip);
  return packed;
}

// A description page is judged before its pictures count: the robot check, an empty or
// busy page and bytes that do not decode end the product short of harvested, with the
// cause, and the next run reads it again; a page compressed as the client asked is read.
TEST(CurrentReading, DescriptionPagesAreJudged) {
  const fs::path root =
      fs::temp_directory_path() / ("current_reading_desc_" + std::to_string(getpid()));
  fs::remove_all(root);
  // The folder must exist before the rows are built, because `Gzipped` writes its scratch file
  // `d.txt` there.
  fs::create_directories(root);
  testing_support::RouteServer server;
  const std::string picture =
      imaging::EncodeJpeg(imaging::SyntheticPhoto(32, 32, 7), 90).value();
  server.Set("/img/m.jpg", {200, picture, "image/jpeg"});
  server.Set("/img/d.jpg", {200, picture, "image/jpeg"});
  const std::string description =
      "<div><p><img src=\"" + server.Url("/img/d.jpg") + "\"></p></div>";
  using Answer = testing_support::RouteServer::Answer;
  using harvest::ItemOutcome;
  struct Row {
    const char* name;
    Answer desc;
    ItemOutcome want;
    int desc_pictures;
    const char* cause;  // part of the product's cause
  };
  // The first and last rows send the same compressed bytes; the `Content-Encoding` header alone
  // separates a page that is read from one that does not decode.
  const Row kRows[] = {
      {"compressed, as the client asked",
       {.status = 200,
        .body = Gzipped(root / "d.txt", description),
        .headers = {{"Content-Encoding", "gzip"}}},
       ItemOutcome::kHarvested,
       1,
       ""},
      {"the robot check with 200",
       {.status = 200,
        .body = "<script>window._config_ = {\"action\":\"captcha\"};</script>"},
       ItemOutcome::kBlocked,
       0,
       "robot check"},
      {"a redirect to the robot check",
       {.status = 302,
        .body = "",
        .headers = {{"Location", "/_____tmd_____/punish?x5secdata=1"}}},
       ItemOutcome::kBlocked,
       0,
       "robot check"},
      {"empty", {.status = 200, .body = ""}, ItemOutcome::kPartial, 0, "came empty"},
      {"busy",
       {.status = 200, .body = "<html><body>系统繁忙，请稍后再试</body></html>"},
       ItemOutcome::kPartial,
       0,
       "busy"},
      {"gzip bytes the client never asked for",
       {.status = 200, .body = Gzipped(root / "d.txt", description)},
       ItemOutcome::kPartial,
       0,
       "does not decode"},
  };
  // The body holds no marker of the check, so the redirect row can be recognised by its address
  // alone.
  server.Set("/_____tmd_____/punish", {200, "<html><body>slide to verify</body></html>"});
  int id = 300;
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // Items run from 301 to 306, each with its own description path, so hit counts and stored
    // records of one row do not mix with another's.
    const std::string item = std::to_string(++id);
    const std::string desc_path = "/desc/" + item + ".html";
    server.Set(desc_path, row.desc);
    server.Set(
        "/item/" + item + ".html",
        {200,
         "<meta property=\"og:title\" content=\"Scarf 丝巾 - AliExpress 7\">"
         "<script>\r\n window.runParams = {\r\n data: {\"imageModule\":{"
         "\"imagePathList\":[\"" +
             server.Url("/img/m.jpg") +
             "\"]},\"skuModule\":{},\"descriptionModule\":{\"descriptionUrl\":\"" +
             server.Url(desc_path) + "\"}},\r\n csrfToken: 'x'\r\n };\r\n</script>"});
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      auto log = std::make_shared<base::MemoryRunLog>();
      Recorder recorder(log);
      // Each round gets a new run state but the same save folder. A block met in one round does
      // not hold back the next, while the record on disk carries over.
      const harvest::RunState run =
          CurrentRun({server.Url("/item/" + item + ".html")}, root, recorder);
      harvest::HarvestItem(run, 0);
      ASSERT_EQ(recorder.ends.size(), 1u);
      const harvest::ItemEnded& end = recorder.ends[0];
      // What is not harvested is read again by the next run; what is, is not.
      if (round == 2 && row.want == ItemOutcome::kHarvested) {
        EXPECT_EQ(end.outcome, ItemOutcome::kSkipped);
        // Still 1 after two rounds: the finished product was skipped without asking for its
        // description again. The checks below describe a product that was read, hence the
        // `continue`.
        EXPECT_EQ(server.Hits(desc_path), 1);
        continue;
      }
      EXPECT_EQ(harvest::OutcomeName(end.outcome), harvest::OutcomeName(row.want))
          << end.error;
      EXPECT_NE(end.error.find(row.cause), std::string::npos) << end.error;
      EXPECT_EQ(end.desc, row.desc_pictures);
      // The main picture counts in both rounds, whatever became of the description, even when that
      // was the robot check.
      EXPECT_EQ(end.main, 1);
      EXPECT_EQ(end.title, "Scarf 丝巾") << "without the marketplace's name";
      EXPECT_EQ(end.description_failed, row.want != ItemOutcome::kHarvested);
      // One request per round: 1 after the first and 2 after the second, which shows that the
      // unfinished product was read again.
      EXPECT_EQ(server.Hits(desc_path), round);
      if (row.want == ItemOutcome::kPartial) {
        const harvest::Texts& t = harvest::UserTexts();
        int said = 0;
        for (const std::string& line : log->Lines())
          said +=
              line.starts_with(t.item_intro + "1" + t.item_outro + t.description_failed);
        EXPECT_EQ(said, 1);
      }
    }
  }
  fs::remove_all(root);
}

}  // namespace
