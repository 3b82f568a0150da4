// Whole harvests of generated demo stores (by default 40 products with 18 photo-like
// 800 x 800 pictures each), through the same StartRun as the window and the command
// line, in three parts of one report:
//   loopback: the harvest straight from the store, against the floor beside it:
//     decoding and re-encoding the same picture bytes at quality 90 with libjpeg-turbo
//     on one thread per processor, in memory, with nothing fetched, drawn or written;
//   latency: every response --delay-ms late (default 20: one round trip per request),
//     the pages straight from the store and the pictures through an HTTP/2-over-TLS
//     proxy (nghttpx) in front of it, as the marketplace's picture servers are; the
//     harvest with --connections K against the same harvest with one connection;
//   scale: one harvest of each kind for 10, 40 and 160 products.
// Run:
//   build/<dir>/bench/harvest/harvest_bench [--products N] [--pictures N] [--size N]
//       [--repeat N] [--connections K] [--jobs N] [--delay-ms N] [--no-scale]
//       [--folder DIR] [--keep]
// --folder puts the harvests' files there (default: the system's temporary folder), for
// instance on /dev/shm to take the disk out of the figures.
// Each of --repeat rounds (default 3) runs every compared harvest once; the report
// gives the best and the median of each, since other load on the machine only ever
// slows a round down. Peak memory is per harvest: the resident high-water mark, reset
// just before it (VmHWM through ru_maxrss). The stores serve from a child process and
// the proxy is nghttpx, so the memory, processor time and I/O counters (read and
// written bytes and calls, from /proc/self/io) are the harvest's own.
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
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/processor_count.h"
#include "base/run_log.h"
#include "bench/harvest/store_host.h"
#include "bench/harvest/tls_proxy.h"
#include "harvest/run.h"
#include "harvest/settings.h"
#include "harvest/worker_pool.h"
#include "imaging/jpeg_codec.h"
#include "tools/demo_store.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kUsage =
    "usage: harvest_bench [--products N] [--pictures N] [--size N] [--repeat N] "
    "[--connections K] [--jobs N] [--delay-ms N] [--no-scale] [--folder DIR] [--keep]";

struct Options {
  int products = 40;
  int pictures = 18;
  int size = 800;
  int repeat = 3;
  int connections = harvest::kDefaultConnections;
  int jobs = 0;
  int delay_ms = 20;
  bool scale = true;
  bool keep = false;
  std::string folder;  // where the harvests write; empty: the system's temporary folder
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--folder" && i + 1 < argc) {
      options.folder = argv[++i];
      continue;
    }
    if (arg == "--keep" || arg == "--no-scale") {
      (arg == "--keep" ? options.keep : options.scale) = arg == "--keep";
      continue;
    }
    int* target = arg == "--delay-ms"      ? &options.delay_ms
                  : arg == "--products"    ? &options.products
                  : arg == "--pictures"    ? &options.pictures
                  : arg == "--size"        ? &options.size
                  : arg == "--repeat"      ? &options.repeat
                  : arg == "--connections" ? &options.connections
                  : arg == "--jobs"        ? &options.jobs
                                           : nullptr;
    if (target == nullptr || i + 1 == argc) return false;
    char* end = nullptr;
    const long value = std::strtol(argv[++i], &end, 10);
    if (*end != '\0' || value < 0 || value > 1'000'000) return false;
    *target = static_cast<int>(value);
  }
  return options.products > 0 && options.repeat > 0 && options.connections > 0;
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

// The process's I/O counters from /proc/self/io: bytes through read and write calls
// (files and sockets alike), and the number of those calls. Zero where unreadable.
struct IoCounters {
  long long read_bytes = 0, written_bytes = 0, reads = 0, writes = 0;
};

IoCounters ReadIo() {
  IoCounters io;
  std::ifstream in("/proc/self/io");
  std::string key;
  long long value = 0;
  while (in >> key >> value) {
    if (key == "rchar:") io.read_bytes = value;
    if (key == "wchar:") io.written_bytes = value;
    if (key == "syscr:") io.reads = value;
    if (key == "syscw:") io.writes = value;
  }
  return io;
}

IoCounters Since(const IoCounters& start) {
  const IoCounters now = ReadIo();
  return {now.read_bytes - start.read_bytes, now.written_bytes - start.written_bytes,
          now.reads - start.reads, now.writes - start.writes};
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
    // The run's own bookkeeping (product records, its lock, its CSV) is no picture.
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name == "web.txt" || name.starts_with(".") ||
        name.starts_with("velmar-run-"))
      continue;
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

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Best(const std::vector<double>& values) {
  return *std::min_element(values.begin(), values.end());
}

// A store to harvest: its job list, the certificate to trust for its pictures (the
// latency case's proxy) and how many pictures a harvest of all of them stores.
struct Site {
  std::string job_list;
  std::string ca_file;
  long expected = 0;
};

// One whole run into a fresh folder: the wall time from StartRun to the run's end, and
// what it stored.
struct Harvest {
  double seconds = 0;
  long skipped = 0;        // products an earlier run had harvested: no request
  long page_requests = 0;  // products that were not skipped fetch their pages
  long picture_requests = 0;
  double cpu_seconds = 0;  // the whole process's, the store's serving included
  double peak_mb = 0;
  long ok_lines = 0;
  Stored stored;
  IoCounters io;  // the harvest's own: the stores serve from a child process
};

// Counts what a run asked the store for, from its events: a product that is not
// skipped fetches its page, and each picture reported was fetched (retries aside).
class RequestCount : public harvest::RunObserver {
 public:
  void OnItemEnd(const harvest::ItemEnded& event) override {
    ++(event.outcome == harvest::ItemOutcome::kSkipped ? skipped : pages);
  }
  void OnPicture(const harvest::PictureDone&) override { ++pictures; }
  std::atomic<long> skipped{0}, pages{0}, pictures{0};
};

base::Result<Harvest> RunHarvest(const Site& site, const std::string& folder,
                                 int connections, const Options& options, bool keep) {
  auto log = std::make_shared<base::MemoryRunLog>();
  auto count = std::make_shared<RequestCount>();
  std::promise<void> ended;
  harvest::RunRequest request;
  request.job_list_path = site.job_list;
  request.target = harvest::HarvestTarget::kAll;
  request.save_folder = folder + "/";
  request.caption = harvest::CaptionText();
  request.connections = connections;
  request.jobs = static_cast<std::size_t>(options.jobs);
  request.transfer.ca_file = site.ca_file;
  request.observers = {count};
  ResetHighWaterMark();
  const Clock::time_point start = Clock::now();
  const double cpu_start = CpuSeconds();
  const IoCounters io_start = ReadIo();
  base::Result<std::size_t> run =
      harvest::StartRun(request, log, [&ended] { ended.set_value(); });
  if (!run) return std::unexpected(run.error());
  ended.get_future().wait();
  Harvest harvest;
  harvest.seconds = Seconds(Clock::now() - start);
  harvest.cpu_seconds = CpuSeconds() - cpu_start;
  harvest.peak_mb = PeakMb();
  harvest.io = Since(io_start);
  for (const std::string& line : log->Lines())
    harvest.ok_lines += line.ends_with(" is OK!");
  harvest.stored = CountStored(folder);
  harvest.skipped = count->skipped;
  harvest.page_requests = count->pages;
  harvest.picture_requests = count->pictures;
  if (!keep) std::filesystem::remove_all(folder);
  return harvest;
}

// Best and median seconds, the highest peak and whether every harvest stored every
// picture, over the rounds of one kind of harvest.
struct Series {
  std::vector<double> seconds;
  double peak_mb = 0;
  bool complete = true;

  void Add(const Harvest& harvest, long expected) {
    seconds.push_back(harvest.seconds);
    peak_mb = std::max(peak_mb, harvest.peak_mb);
    complete &= harvest.ok_lines == expected && harvest.stored.files == expected &&
                harvest.stored.jpegs == expected;
  }
};

void PrintRound(const char* what, int round, const Harvest& harvest) {
  std::printf(
      "  %s %d: %.3f s (%.2f s processor), %ld pictures, %ld files, %ld JPEGs, "
      "%.1f MB peak; %.1f MB read in %lld calls, %.1f MB written in %lld calls\n",
      what, round + 1, harvest.seconds, harvest.cpu_seconds, harvest.ok_lines,
      harvest.stored.files, harvest.stored.jpegs, harvest.peak_mb,
      harvest.io.read_bytes / 1e6, harvest.io.reads, harvest.io.written_bytes / 1e6,
      harvest.io.writes);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::cerr << kUsage << "\n";
    return 2;
  }
  std::string folder = ((options.folder.empty() ? std::filesystem::temp_directory_path()
                                                : std::filesystem::path(options.folder)) /
                        "harvest_bench_XXXXXX")
                           .string();
  if (::mkdtemp(folder.data()) == nullptr) {
    std::perror("harvest_bench: mkdtemp");
    return 1;
  }
  auto fail = [&](const base::Error& error) {
    std::cerr << "harvest_bench: " << error.detail << "\n";
    std::filesystem::remove_all(folder);
    return 1;
  };

  // Every store is made up front, a straight one and one behind a proxy for each number
  // of products, in a child process forked while this one has no other thread.
  std::vector<int> counts = {options.products};
  if (options.scale) {
    for (const int count : {10, 40, 160})
      if (count != options.products) counts.push_back(count);
  }
  std::vector<std::unique_ptr<bench::TlsProxy>> proxies;
  std::vector<bench::StorePlan> stores;
  for (const int count : counts) {
    for (const bool slow : {false, true}) {
      bench::StorePlan store;
      store.options.products = count;
      store.options.pictures_per_product = options.pictures;
      store.options.picture_size = options.size;
      store.job_list =
          folder + "/web-" + std::to_string(count) + (slow ? "-slow" : "") + ".txt";
      if (slow) {
        proxies.push_back(std::make_unique<bench::TlsProxy>());
        if (base::Result<void> ready = proxies.back()->Prepare(); !ready)
          return fail(ready.error());
        store.options.delay_ms = options.delay_ms;
        // Every response waits, so each holds a server thread that long: enough
        // threads for every page and picture the harvest and the proxy have open.
        store.options.threads = 256;
        store.picture_base = proxies.back()->Base();
      }
      stores.push_back(store);
    }
  }
  bench::StoreHost host;
  if (base::Result<void> started = host.Start(stores); !started)
    return fail(started.error());
  std::map<std::pair<int, bool>, Site> sites;
  for (std::size_t i = 0; i < stores.size(); ++i) {
    const bool slow = i % 2 == 1;
    Site& site = sites[{stores[i].options.products, slow}];
    site.job_list = stores[i].job_list;
    site.expected = static_cast<long>(stores[i].options.products) * options.pictures;
    if (slow) {
      bench::TlsProxy& proxy = *proxies[i / 2];
      if (base::Result<void> started = proxy.Start(host.ports()[i]); !started)
        return fail(started.error());
      site.ca_file = proxy.certificate();
    }
  }

  const unsigned processors = base::ProcessorCount();
  harvest::WorkerPool::Instance();
  bool complete = true;
  int serial = 0;
  auto images = [&] { return folder + "/images-" + std::to_string(++serial); };

  std::printf(
      "machine: %u processors; %d x %d pictures of %d x %d; connections %d, jobs %s\n",
      processors, options.products, options.pictures, options.size, options.size,
      options.connections,
      options.jobs > 0 ? std::to_string(options.jobs).c_str() : "one per processor");

  // Loopback against the floor.
  const Site& loopback = sites.at({options.products, false});
  // The floor's copy of the same pictures: the store is made the same way here.
  const tools::DemoStore same(stores.front().options);
  const std::vector<std::string_view> pictures = same.PictureBytes();
  const long expected = loopback.expected;
  Series fast;
  std::vector<double> floor_seconds;
  std::printf("loopback:\n");
  for (int round = 0; round < options.repeat; ++round) {
    base::Result<Harvest> harvest =
        RunHarvest(loopback, images(), options.connections, options, options.keep);
    if (!harvest) return fail(harvest.error());
    fast.Add(*harvest, expected);
    PrintRound("harvest", round, *harvest);
    const Clock::time_point floor_start = Clock::now();
    const long floor_done = Floor(pictures, processors);
    floor_seconds.push_back(Seconds(Clock::now() - floor_start));
    complete &= floor_done == expected;
    std::printf("  floor %d: %.3f s, %ld pictures on %u threads\n", round + 1,
                floor_seconds.back(), floor_done, processors);
  }

  // A second run over the same folder: every product done, so nothing is asked for.
  {
    const std::string again = images();
    base::Result<Harvest> first =
        RunHarvest(loopback, again, options.connections, options, true);
    if (!first) return fail(first.error());
    base::Result<Harvest> second =
        RunHarvest(loopback, again, options.connections, options, options.keep);
    if (!second) return fail(second.error());
    std::printf(
        "second run over the same folder: %.3f s, %ld of %d products skipped, %ld page "
        "and %ld picture requests (first run: %.3f s, %ld and %ld)\n",
        second->seconds, second->skipped, options.products, second->page_requests,
        second->picture_requests, first->seconds, first->page_requests,
        first->picture_requests);
    complete &= second->skipped == options.products && second->picture_requests == 0;
  }

  // Latency through the proxy: K connections against one.
  const Site& slow = sites.at({options.products, true});
  Series many, one;
  std::printf("%d ms per request, pictures through the HTTP/2 TLS proxy:\n",
              options.delay_ms);
  for (int round = 0; round < options.repeat; ++round) {
    for (Series* series : {&many, &one}) {
      const int connections = series == &many ? options.connections : 1;
      base::Result<Harvest> harvest =
          RunHarvest(slow, images(), connections, options, options.keep);
      if (!harvest) return fail(harvest.error());
      series->Add(*harvest, expected);
      PrintRound(series == &many ? "connections K" : "connections 1", round, *harvest);
    }
  }

  std::printf(
      "\nloopback:  harvest best %.3f s, median %.3f s; floor best %.3f s, median %.3f "
      "s\n",
      Best(fast.seconds), Median(fast.seconds), Best(floor_seconds),
      Median(floor_seconds));
  std::printf(
      "           harvest / floor: best %.2f, median %.2f (target <= 1.15); peak %.1f "
      "MB\n",
      Best(fast.seconds) / Best(floor_seconds),
      Median(fast.seconds) / Median(floor_seconds), fast.peak_mb);
  std::printf(
      "%d ms:     connections %d best %.3f s, median %.3f s (target < 0.8 s for 40 x "
      "18); "
      "peak %.1f MB\n",
      options.delay_ms, options.connections, Best(many.seconds), Median(many.seconds),
      many.peak_mb);
  std::printf("           connections 1 best %.3f s, median %.3f s; peak %.1f MB\n",
              Best(one.seconds), Median(one.seconds), one.peak_mb);
  std::printf("           speed-up: best %.2f, median %.2f (target >= 2.5)\n",
              Best(one.seconds) / Best(many.seconds),
              Median(one.seconds) / Median(many.seconds));
  complete &= fast.complete && many.complete && one.complete;

  if (options.scale) {
    std::printf("scale (one harvest each, connections %d):\n", options.connections);
    for (const int products : {10, 40, 160}) {
      const Site& near = sites.at({products, false});
      const Site& far = sites.at({products, true});
      const long want = near.expected;
      base::Result<Harvest> quick =
          RunHarvest(near, images(), options.connections, options, options.keep);
      if (!quick) return fail(quick.error());
      base::Result<Harvest> late =
          RunHarvest(far, images(), options.connections, options, options.keep);
      if (!late) return fail(late.error());
      Series check;
      check.Add(*quick, want);
      check.Add(*late, want);
      complete &= check.complete;
      std::printf(
          "  %3d products: loopback %.3f s (%.1f MB peak), %d ms %.3f s (%.1f MB peak)\n",
          products, quick->seconds, quick->peak_mb, options.delay_ms, late->seconds,
          late->peak_mb);
    }
  }

  if (options.keep) {
    std::printf("kept %s\n", folder.c_str());
  } else {
    std::filesystem::remove_all(folder);
  }
  if (!complete) {
    std::fprintf(stderr, "harvest_bench: a harvest did not store every picture\n");
    return 1;
  }
  return 0;
}
