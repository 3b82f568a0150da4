// One hostile product beside ordinary ones: a product of many-scan progressive JPEGs
// (by default ten of 499 scans, just under the decoder's scan bound) on one loopback
// host, listed first, and five ordinary products (eight 800 x 800 photos each) on
// another. Each round runs the five alone and then behind the hostile one, and prints
// how long the five took in each (from the run's start to the last of their ends) and
// how long the hostile product took; the report says whether the five, behind it, end
// within 3 x their time alone + 5 s.
// Run:
//   build/<dir>/bench/harvest/hostile_product [--side N] [--scans N] [--hostile N]
//       [--ordinary N] [--pictures N] [--rounds N] [--jobs N] [--folder DIR]
//       [--quality N] [--noise] [--flat] [--repeat]
// --side is the hostile pictures' width and height (default 3000); --noise makes them
// of random pixels (every coefficient then costs in every scan), --flat of one grey
// (every scan a few bytes that still walk every block), --quality their
// JPEG quality (default 90); --repeat makes them of libjpeg's simple progression with
// its last scan (every AC coefficient of the luminance refined) repeated up to --scans,
// in place of a scan per coefficient.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/system_path.h"
#include "harvest/job_list.h"
#include "harvest/run.h"
#include "harvest/run_events.h"
#include "harvest/run_state.h"
#include "imaging/caption_style.h"
#include "imaging/fixture_encoders.h"
#include "imaging/jpeg_codec.h"
#include "imaging/jpeg_segments_for_test.h"
#include "imaging/synthetic_photo.h"
#include "tests/route_server.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  int side = 3000;
  int scans = 499;
  int quality = 90;
  bool noise = false;
  bool repeat = false;
  bool flat = false;
  int hostile = 10;
  int ordinary = 5;
  int pictures = 8;
  int rounds = 3;
  std::size_t jobs = 0;
  std::string folder;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg != "--noise" && arg != "--repeat" && arg != "--flat" && i + 1 >= argc)
      return false;
    if (arg == "--folder") {
      options.folder = argv[++i];
      continue;
    }
    if (arg == "--noise") {
      options.noise = true;
      continue;
    }
    if (arg == "--repeat") {
      options.repeat = true;
      continue;
    }
    if (arg == "--flat") {
      options.flat = true;
      continue;
    }
    const long value = std::strtol(argv[++i], nullptr, 10);
    if (value < 0) return false;
    if (arg == "--side")
      options.side = static_cast<int>(value);
    else if (arg == "--scans")
      options.scans = static_cast<int>(value);
    else if (arg == "--quality")
      options.quality = static_cast<int>(value);
    else if (arg == "--hostile")
      options.hostile = static_cast<int>(value);
    else if (arg == "--ordinary")
      options.ordinary = static_cast<int>(value);
    else if (arg == "--pictures")
      options.pictures = static_cast<int>(value);
    else if (arg == "--rounds")
      options.rounds = static_cast<int>(value);
    else if (arg == "--jobs")
      options.jobs = static_cast<std::size_t>(value);
    else
      return false;
  }
  return true;
}

// A current-reading product page naming `pictures` as its main pictures.
std::string PageWith(const std::vector<std::string>& pictures) {
  std::string list;
  for (const std::string& picture : pictures)
    list += (list.empty() ? "\"" : ",\"") + picture + "\"";
  return "<script>\r\n window.runParams = {\r\n data: "
         "{\"imageModule\":{\"imagePathList\":[" +
         list + "]}},\r\n csrfToken: 'x{'\r\n };\r\n</script>";
}

// When each product ended, by line, and how.
class Ends : public harvest::RunObserver {
 public:
  explicit Ends(Clock::time_point start) : start_(start) {}
  void OnItemEnd(const harvest::ItemEnded& event) override {
    const std::lock_guard lock(mutex_);
    if (ended_.size() < event.line) ended_.resize(event.line);
    ended_[event.line - 1] = {Clock::now() - start_, event.outcome, event.error,
                              event.main};
  }
  struct End {
    Clock::duration at{};
    harvest::ItemOutcome outcome = harvest::ItemOutcome::kFailed;
    std::string error;
    int stored = 0;
  };
  std::vector<End> ended() const {
    const std::lock_guard lock(mutex_);
    return ended_;
  }

 private:
  const Clock::time_point start_;
  mutable std::mutex mutex_;
  std::vector<End> ended_;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

struct Timing {
  double ordinary = 0;  // the last ordinary product's end
  double hostile = 0;   // the hostile product's end, when it ran
  bool all_stored = true;
  std::string note;
};

Timing Harvest(const Options& options, const std::vector<std::string>& lines,
               std::size_t first_ordinary, const std::string& folder) {
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  harvest::RunState run;
  run.target = harvest::HarvestTarget::kMain;
  run.reading = harvest::Reading::kCurrent;
  run.save_folder = base::SystemPath::FromFs(folder) + "/";
  run.caption = "velmar hostile bench";
  run.caption_style = std::make_shared<const imaging::CaptionStyle>(
      imaging::DefaultCaptionStyle(run.caption));
  run.connections = 4;
  run.jobs = options.jobs;
  run.url_list = lines;
  run.item_total = lines.size();
  run.products = harvest::TakeProductLines(run.url_list, run.reading);
  const Clock::time_point start = Clock::now();
  Ends ends(start);
  run.observer = &ends;
  harvest::PrepareAndDispatch(run);
  Timing timing;
  const std::vector<Ends::End> ended = ends.ended();
  for (std::size_t i = 0; i < ended.size(); ++i) {
    const Ends::End& end = ended[i];
    if (i < first_ordinary) {
      timing.hostile = Seconds(end.at);
      if (end.outcome != harvest::ItemOutcome::kHarvested)
        timing.note = "hostile product: " + end.error;
      continue;
    }
    timing.ordinary = std::max(timing.ordinary, Seconds(end.at));
    if (end.outcome != harvest::ItemOutcome::kHarvested || end.stored != options.pictures)
      timing.all_stored = false;
  }
  std::filesystem::remove_all(folder);
  return timing;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(
        stderr,
        "usage: hostile_product [--side N] [--scans N] [--hostile N] "
        "[--ordinary N] [--pictures N] [--rounds N] [--jobs N] [--folder DIR]\n");
    return 2;
  }
  const Clock::time_point made = Clock::now();
  imaging::Raster picture = imaging::SyntheticPhoto(options.side, options.side, 7);
  // Each scan of a flat picture is a few bytes of end-of-band runs, however large the
  // picture, and still walks every block.
  if (options.flat) std::fill(picture.pixels.begin(), picture.pixels.end(), 200);
  if (options.noise) {
    // Every coefficient of every block then carries bits in every scan.
    unsigned state = 12345;
    for (unsigned char& byte : picture.pixels) {
      state = state * 1103515245u + 12345u;
      byte = static_cast<unsigned char>(state >> 23);
    }
  }
  imaging::EncodeOptions progressive;
  progressive.progressive = true;
  // libjpeg's simple progression writes ten scans for a colour picture, the last a
  // refinement of every AC coefficient of the luminance.
  base::Result<std::string> hostile =
      options.repeat
          ? imaging::EncodeJpeg(picture, options.quality, progressive)
          : imaging::EncodeManyScanJpeg(picture, options.scans, options.quality);
  if (hostile && options.repeat)
    *hostile = imaging::testing::RepeatLastScan(*hostile, options.scans - 10);
  if (!hostile) {
    std::fprintf(stderr, "cannot make the hostile picture: %s\n",
                 hostile.error().detail.c_str());
    return 1;
  }
  const Clock::time_point decode_start = Clock::now();
  const base::Result<imaging::Raster> decoded = imaging::DecodeJpeg(*hostile);
  const double decode_seconds = Seconds(Clock::now() - decode_start);
  std::printf(
      "hostile picture: %d x %d%s, quality %d, %d scans (%s), %zu bytes, made in %.2f s; "
      "one decode on one thread: %.2f s (%s)\n",
      options.side, options.side,
      options.noise  ? " of noise"
      : options.flat ? " flat"
                     : "",
      options.quality, options.scans,
      options.repeat ? "the last repeated" : "single coefficients", hostile->size(),
      Seconds(decode_start - made), decode_seconds,
      decoded ? "decoded" : decoded.error().detail.c_str());
  const std::string ordinary_picture =
      imaging::EncodeJpeg(imaging::SyntheticPhoto(800, 800, 3), 90).value();

  testing_support::RouteServer hostile_host;
  testing_support::RouteServer ordinary_host;
  std::vector<std::string> hostile_pictures;
  for (int i = 1; i <= options.hostile; ++i) {
    const std::string path = "/img/h" + std::to_string(i) + ".jpg";
    hostile_host.Set(path, {200, *hostile, "image/jpeg"});
    hostile_pictures.push_back(hostile_host.Url(path));
  }
  hostile_host.Set("/item/100.html", {200, PageWith(hostile_pictures)});
  std::vector<std::string> ordinary_lines;
  for (int product = 1; product <= options.ordinary; ++product) {
    std::vector<std::string> pictures;
    for (int i = 1; i <= options.pictures; ++i) {
      const std::string path =
          "/img/o" + std::to_string(product) + "_" + std::to_string(i) + ".jpg";
      ordinary_host.Set(path, {200, ordinary_picture, "image/jpeg"});
      pictures.push_back(ordinary_host.Url(path));
    }
    const std::string page = "/item/" + std::to_string(200 + product) + ".html";
    ordinary_host.Set(page, {200, PageWith(pictures)});
    ordinary_lines.push_back(ordinary_host.Url(page));
  }
  std::vector<std::string> behind = {hostile_host.Url("/item/100.html")};
  behind.insert(behind.end(), ordinary_lines.begin(), ordinary_lines.end());

  const std::string folder =
      (options.folder.empty() ? std::filesystem::temp_directory_path().string()
                              : options.folder) +
      "/hostile_product_" + std::to_string(getpid());
  std::vector<double> alone, with, hostile_end;
  bool all_stored = true;
  for (int round = 1; round <= options.rounds; ++round) {
    const Timing a = Harvest(options, ordinary_lines, 0, folder);
    const Timing b = Harvest(options, behind, 1, folder);
    all_stored = all_stored && a.all_stored && b.all_stored;
    alone.push_back(a.ordinary);
    with.push_back(b.ordinary);
    hostile_end.push_back(b.hostile);
    std::printf(
        "round %d: the %d alone %.2f s; behind the hostile product %.2f s "
        "(the hostile product ended at %.2f s%s%s)\n",
        round, options.ordinary, a.ordinary, b.ordinary, b.hostile,
        b.note.empty() ? "" : ", ", b.note.c_str());
  }
  std::sort(alone.begin(), alone.end());
  std::sort(with.begin(), with.end());
  const double alone_median = alone[alone.size() / 2];
  const double with_median = with[with.size() / 2];
  const double bound = 3 * alone_median + 5;
  std::printf(
      "median: alone %.2f s, behind %.2f s; bound 3 x alone + 5 s = %.2f s: %s%s\n",
      alone_median, with_median, bound, with_median <= bound ? "within" : "PAST",
      all_stored ? "" : " (some ordinary picture was not stored)");
  return 0;
}
