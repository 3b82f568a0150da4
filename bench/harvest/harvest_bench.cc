// A whole harvest of a generated demo store (40 products with 18 photo-like 800 x 800
// pictures each) over loopback, through the same StartRun as the window and the
// command line, against the floor beside it: decoding and re-encoding the same picture
// bytes at quality 90 with libjpeg-turbo on one thread per processor, in memory, with
// nothing fetched, drawn or written. Run:
//   build/<dir>/bench/harvest/harvest_bench [--delay-ms N] [--products N]
//       [--pictures N] [--size N] [--keep]
// Each of --repeat rounds (default 3) runs one harvest and then the floor; the report
// gives the best and the median of each, since other load on the machine only ever
// slows a round down. The peak memory is that of the first harvest, before any floor:
// the resident high-water mark (VmHWM, reset just before it) and ru_maxrss, which also
// holds the store's start-up. Both include the store, which serves from this process.
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/processor_count.h"
#include "base/run_log.h"
#include "harvest/run.h"
#include "harvest/settings.h"
#include "harvest/worker_pool.h"
#include "imaging/jpeg_codec.h"
#include "tools/demo_store.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kUsage =
    "usage: harvest_bench [--delay-ms N] [--products N] [--pictures N] [--size N] "
    "[--keep]";

struct Options {
  tools::StoreOptions store{
      .products = 40, .pictures_per_product = 18, .picture_size = 800};
  int repeat = 3;
  bool keep = false;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--keep") {
      options.keep = true;
      continue;
    }
    int* target = arg == "--delay-ms"   ? &options.store.delay_ms
                  : arg == "--products" ? &options.store.products
                  : arg == "--pictures" ? &options.store.pictures_per_product
                  : arg == "--size"     ? &options.store.picture_size
                  : arg == "--repeat"   ? &options.repeat
                                        : nullptr;
    if (target == nullptr || i + 1 == argc) return false;
    char* end = nullptr;
    const long value = std::strtol(argv[++i], &end, 10);
    if (*end != '\0' || value < 0 || value > 1'000'000) return false;
    *target = static_cast<int>(value);
  }
  return options.store.products > 0 && options.repeat > 0;
}

// The process's resident high-water mark in MB (10^6 bytes): stricter than MiB.
double PeakMb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) * 1024.0 / 1e6;  // ru_maxrss is in KiB
}

// Sets the process's resident high-water mark back to its current resident size, so
// that ru_maxrss afterwards covers only what ran since. False when the kernel refuses.
bool ResetHighWaterMark() {
  std::ofstream clear_refs("/proc/self/clear_refs");
  clear_refs << "5";
  clear_refs.close();
  return static_cast<bool>(clear_refs);
}

// User and system processor time of the whole process so far, in seconds.
double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double Seconds(Clock::duration elapsed) {
  return std::chrono::duration<double>(elapsed).count();
}

struct Stored {
  long files = 0;
  long jpegs = 0;  // files that start with the JPEG start-of-image marker
  std::uintmax_t bytes = 0;
};

Stored CountStored(const std::filesystem::path& folder) {
  Stored stored;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file() || entry.path().filename() == "web.txt") continue;
    ++stored.files;
    stored.bytes += entry.file_size();
    char head[2] = {};
    std::ifstream(entry.path(), std::ios::binary).read(head, 2);
    stored.jpegs += head[0] == '\xFF' && head[1] == '\xD8';
  }
  return stored;
}

// Decodes and re-encodes every picture once, spread over `threads` threads; returns the
// number that made it through both steps.
long Floor(const std::vector<std::string_view>& pictures, unsigned threads) {
  std::atomic<std::size_t> next{0};
  std::atomic<long> done{0};
  auto work = [&] {
    for (std::size_t i; (i = next++) < pictures.size();) {
      base::Result<imaging::Raster> raster = imaging::DecodeJpeg(pictures[i]);
      if (!raster) continue;
      if (imaging::EncodeJpeg(*raster, 90)) ++done;
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  for (std::thread& thread : pool) thread.join();
  return done;
}

// One whole run into a fresh folder: the wall time from StartRun to the run's end, and
// what it stored.
struct Harvest {
  double seconds = 0;
  double cpu_seconds = 0;  // the whole process's, the store's serving included
  long ok_lines = 0;
  Stored stored;
};

base::Result<Harvest> RunHarvest(const std::string& job_list, const std::string& folder) {
  auto log = std::make_shared<base::MemoryRunLog>();
  std::promise<void> ended;
  harvest::RunRequest request;
  request.job_list_path = job_list;
  request.target = harvest::HarvestTarget::kAll;
  request.save_folder = folder + "/";
  request.caption = harvest::CaptionText();
  const Clock::time_point start = Clock::now();
  const double cpu_start = CpuSeconds();
  base::Result<std::size_t> run =
      harvest::StartRun(request, log, [&ended] { ended.set_value(); });
  if (!run) return std::unexpected(run.error());
  ended.get_future().wait();
  Harvest harvest;
  harvest.seconds = Seconds(Clock::now() - start);
  harvest.cpu_seconds = CpuSeconds() - cpu_start;
  for (const std::string& line : log->Lines())
    harvest.ok_lines += line.ends_with(" is OK!");
  harvest.stored = CountStored(folder);
  return harvest;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::cerr << kUsage << "\n";
    return 2;
  }
  const unsigned processors = base::ProcessorCount();
  harvest::WorkerPool::Instance();

  const Clock::time_point store_start = Clock::now();
  tools::DemoStore store(options.store);
  if (base::Result<void> started = store.Start(); !started) {
    std::cerr << "harvest_bench: " << started.error().detail << "\n";
    return 1;
  }
  const double store_seconds = Seconds(Clock::now() - store_start);
  const std::vector<std::string_view> pictures = store.PictureBytes();
  const long expected = static_cast<long>(pictures.size());

  std::string folder =
      (std::filesystem::temp_directory_path() / "harvest_bench_XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) {
    std::perror("harvest_bench: mkdtemp");
    return 1;
  }
  const std::string job_list = folder + "/web.txt";
  std::ofstream(job_list, std::ios::binary) << store.JobList();

  // The first harvest runs before any floor, so that the high-water marks are its own
  // (and the store's: it serves from this process).
  const double process_mb_before = PeakMb();
  const bool reset = ResetHighWaterMark();
  std::vector<double> harvest_seconds, floor_seconds;
  std::vector<double> harvest_cpu, floor_cpu;
  double harvest_mb = 0;
  bool all_stored = true;
  for (int round = 0; round < options.repeat; ++round) {
    const std::string images = folder + "/images-" + std::to_string(round);
    base::Result<Harvest> harvest = RunHarvest(job_list, images);
    if (!harvest) {
      std::cerr << "harvest_bench: " << harvest.error().detail << "\n";
      return 1;
    }
    if (round == 0) harvest_mb = PeakMb();
    harvest_seconds.push_back(harvest->seconds);
    harvest_cpu.push_back(harvest->cpu_seconds);
    all_stored &= harvest->ok_lines == expected && harvest->stored.files == expected &&
                  harvest->stored.jpegs == expected;
    std::printf(
        "harvest %d: %.3f s (%.2f s processor), %ld pictures, %ld files, %ld JPEGs, "
        "%.1f MB\n",
        round + 1, harvest->seconds, harvest->cpu_seconds, harvest->ok_lines,
        harvest->stored.files, harvest->stored.jpegs,
        static_cast<double>(harvest->stored.bytes) / 1e6);
    if (!options.keep) std::filesystem::remove_all(images);

    const Clock::time_point floor_start = Clock::now();
    const double floor_cpu_start = CpuSeconds();
    const long floor_done = Floor(pictures, processors);
    floor_seconds.push_back(Seconds(Clock::now() - floor_start));
    floor_cpu.push_back(CpuSeconds() - floor_cpu_start);
    all_stored &= floor_done == expected;
    std::printf("floor %d: %.3f s (%.2f s processor), %ld pictures on %u threads\n",
                round + 1, floor_seconds.back(), floor_cpu.back(), floor_done,
                processors);
  }
  if (options.keep) {
    std::printf("kept %s\n", folder.c_str());
  } else {
    std::filesystem::remove_all(folder);
  }

  const double best_harvest =
      *std::min_element(harvest_seconds.begin(), harvest_seconds.end());
  const double best_floor = *std::min_element(floor_seconds.begin(), floor_seconds.end());
  std::printf(
      "store: %d products x %d pictures of %d x %d, delay %d ms per response, ready in "
      "%.2f s\n",
      options.store.products, options.store.pictures_per_product,
      options.store.picture_size, options.store.picture_size, options.store.delay_ms,
      store_seconds);
  std::printf("harvest: best %.3f s (%.1f pictures/s), median %.3f s\n", best_harvest,
              static_cast<double>(expected) / best_harvest, Median(harvest_seconds));
  std::printf("floor:   best %.3f s (%.1f pictures/s), median %.3f s\n", best_floor,
              static_cast<double>(expected) / best_floor, Median(floor_seconds));
  std::printf("harvest / floor: best %.2f, median %.2f (target <= 1.5)\n",
              best_harvest / best_floor, Median(harvest_seconds) / Median(floor_seconds));
  std::printf("processor time: harvest median %.2f s, floor median %.2f s, ratio %.2f\n",
              Median(harvest_cpu), Median(floor_cpu),
              Median(harvest_cpu) / Median(floor_cpu));
  std::printf(
      "peak memory of the first harvest (ru_maxrss%s): %.1f MB; %.1f MB before it, the "
      "store's start-up (target < 150 MB)\n",
      reset ? ", reset just before it" : ", not reset: includes the store's start-up",
      harvest_mb, process_mb_before);
  if (!all_stored) {
    std::fprintf(stderr, "harvest_bench: expected %ld pictures everywhere\n", expected);
    return 1;
  }
  return 0;
}
