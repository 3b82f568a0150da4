// Whole harvests of generated demo stores (by default 40 products with 18 photo-like
// 800 x 800 pictures each), through the same StartRun as the window and the command
// line, side by side in one report:
//   loopback: the harvest straight from the store, against the floors beside it:
//     decoding and re-encoding the same picture bytes at quality 90 with libjpeg-turbo
//     on one thread per processor, in memory, with nothing fetched, drawn or written
//     (what any stamper that decodes pays), and reading and writing the same pictures'
//     coefficients the same way (what the harvest's own JPEG path cannot go below),
//     with the standard Huffman tables they came with, as the harvest writes them, and
//     with tables made for each picture; and the share of the stored pictures that
//     took each way;
//   link: a link of --rtt-ms round trip (default 20) modelled at the TCP level (a
//     delaying proxy, see delay_link.h, so every request and every TCP and TLS
//     handshake waits), the pages over plain HTTP and the pictures over TLS through
//     nghttpx, with HTTP/2 as the marketplace's picture servers answer and with
//     HTTP/1.1 alone; HTTP/2 also with one connection against --connections K;
//   second run: a loopback harvest again over a folder it has just harvested, which
//     skips every product without a request;
//   scale: one harvest of each kind for 10, 40 and 160 products.
// Run:
//   build/<dir>/bench/harvest/harvest_bench [--products N] [--pictures N] [--size N]
//       [--repeat N] [--connections K] [--jobs N] [--host-connections N] [--rtt-ms N]
//       [--no-scale] [--no-warm-up] [--processors N] [--folder DIR] [--keep]
//       [--only loopback]
// --only loopback runs the loopback harvest alone, each round, with neither the floors,
// the links, the second run nor the scale: for a profiler, whose samples are then the
// harvest's own.
// --processors N runs the harvests and the floors on the first N processors this process
// may use, while the stores, the links and the proxies (forked before) keep them all, as
// a remote server would not take the harvest's processors; taskset would narrow both.
// The harvests connect to the link's picture server as they start and to the picture
// hosts each page names as it is read (RunRequest::warm_up); --no-warm-up turns that off.
// --folder puts the harvests' files there (default: the system's temporary folder), for
// instance on /dev/shm to take the disk out of the figures.
// Each of --repeat rounds (default 3) runs every compared harvest once; the report
// gives the best and the median of each, since other load on the machine only ever
// slows a round down, and the load average before and after. Peak memory is per
// harvest: the resident high-water mark, reset just before it (VmHWM through
// ru_maxrss). The stores and the links serve from child processes and the proxy is
// nghttpx, so the memory, processor time and I/O counters (read and written bytes and
// calls, from /proc/self/io) are the harvest's own.
#include <sched.h>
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
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/processor_count.h"
#include "base/run_log.h"
#include "bench/harvest/delay_link.h"
#include "bench/harvest/store_host.h"
#include "bench/harvest/tls_proxy.h"
#include "harvest/product_facts.h"
#include "harvest/run.h"
#include "harvest/run_events.h"
#include "harvest/settings.h"
#include "harvest/worker_pool.h"
#include "imaging/jpeg_codec.h"
#include "tools/demo_store.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kUsage =
    "usage: harvest_bench [--products N] [--pictures N] [--size N] [--repeat N] "
    "[--connections K] [--jobs N] [--host-connections N] [--rtt-ms N] [--no-scale] "
    "[--no-warm-up] [--processors N] [--folder DIR] [--keep] [--only loopback]";

struct Options {
  int products = 40;
  int pictures = 18;
  int size = 800;
  int repeat = 3;
  int connections = harvest::kDefaultConnections;
  int jobs = 0;
  int host_connections = 0;  // 0: the run's default
  int rtt_ms = 20;
  int processors = 0;  // 0: every processor this process may use
  bool scale = true;
  bool keep = false;
  bool warm_up = true;
  bool only_loopback = false;
  std::string folder;  // where the harvests write; empty: the system's temporary folder
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--folder" && i + 1 < argc) {
      options.folder = argv[++i];
      continue;
    }
    if (arg == "--only" && i + 1 < argc) {
      if (std::string_view(argv[++i]) != "loopback") return false;
      options.only_loopback = true;
      continue;
    }
    if (arg == "--no-warm-up") {
      options.warm_up = false;
      continue;
    }
    if (arg == "--keep" || arg == "--no-scale") {
      (arg == "--keep" ? options.keep : options.scale) = arg == "--keep";
      continue;
    }
    int* target = arg == "--rtt-ms"             ? &options.rtt_ms
                  : arg == "--host-connections" ? &options.host_connections
                  : arg == "--products"         ? &options.products
                  : arg == "--pictures"         ? &options.pictures
                  : arg == "--size"             ? &options.size
                  : arg == "--repeat"           ? &options.repeat
                  : arg == "--connections"      ? &options.connections
                  : arg == "--jobs"             ? &options.jobs
                  : arg == "--processors"       ? &options.processors
                                                : nullptr;
    if (target == nullptr || i + 1 == argc) return false;
    char* end = nullptr;
    const long value = std::strtol(argv[++i], &end, 10);
    if (*end != '\0' || value < 0 || value > 1'000'000) return false;
    *target = static_cast<int>(value);
  }
  return options.products > 0 && options.repeat > 0 && options.connections > 0;
}

// Narrows the calling thread, and so every thread it makes later, to the first `count`
// processors it may use.
base::Result<void> KeepProcessors(int count) {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
    return base::Fail(base::ErrorCode::kIo, "cannot read the processor mask");
  if (CPU_COUNT(&allowed) < count)
    return base::Fail(base::ErrorCode::kInvalidArgument,
                      "--processors " + std::to_string(count) + ": only " +
                          std::to_string(CPU_COUNT(&allowed)) + " may be used");
  cpu_set_t kept;
  CPU_ZERO(&kept);
  for (int cpu = 0, left = count; cpu < CPU_SETSIZE && left > 0; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    CPU_SET(cpu, &kept);
    --left;
  }
  if (sched_setaffinity(0, sizeof kept, &kept) != 0)
    return base::Fail(base::ErrorCode::kIo, "cannot narrow the processor mask");
  return {};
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
    // The run's own bookkeeping (product records, its lock, its CSV) and a product's
    // facts are no picture.
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || name == "web.txt" || name.starts_with(".") ||
        name.starts_with("velmar-run-") || name == harvest::kProductFileName ||
        name == harvest::kVariantsFileName)
      continue;
    ++stored.files;
    stored.bytes += entry.file_size();
    char head[2] = {};
    std::ifstream(entry.path(), std::ios::binary).read(head, 2);
    stored.jpegs += head[0] == '\xFF' && head[1] == '\xD8';
  }
  return stored;
}

// The quantised coefficients of one row of MCUs, every plane's blocks in order: what
// tells two pictures apart outside the rows a caption touched.
std::string McuRow(const imaging::JpegCoefficients& coefficients, int row) {
  std::string bytes;
  for (const imaging::JpegCoefficients::Plane& plane : coefficients.planes()) {
    const int last = std::min((row + 1) * plane.v_samp, plane.height_in_blocks);
    for (int r = row * plane.v_samp; r < last; ++r) {
      for (int c = 0; c < plane.width_in_blocks; ++c) {
        bytes.append(reinterpret_cast<const char*>(plane.Block(r, c)),
                     64 * sizeof(std::int16_t));
      }
    }
  }
  return bytes;
}

int McuRows(const imaging::JpegCoefficients& coefficients) {
  int rows = 0;
  for (const imaging::JpegCoefficients::Plane& plane : coefficients.planes())
    rows = std::max(rows, (plane.height_in_blocks + plane.v_samp - 1) / plane.v_samp);
  return rows;
}

// How the stored pictures' sizes compare with their sources': each may grow by at most
// its source's bytes times the share of its rows of MCUs that the caption touched
// (where the stored coefficients differ from the source's).
struct Growth {
  long stored = 0;   // JPEGs stored
  long matched = 0;  // of them, found among the sources
  long within = 0;   // of those, within the bound
  double largest = 0, allowed_there = 0;  // the largest growth and its bound, in %
  double touched_rows = 0;                // on average, in %
};

Growth CheckGrowth(const std::vector<std::string_view>& sources,
                   const std::filesystem::path& folder) {
  // A source is known by its first and by its last row of MCUs, which no caption
  // touches both of.
  std::map<std::string, std::size_t> by_row;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    base::Result<imaging::JpegCoefficients> read = imaging::ReadJpegCoefficients(sources[i]);
    if (!read) continue;
    by_row.emplace(McuRow(*read, 0), i);
    by_row.emplace(McuRow(*read, McuRows(*read) - 1), i);
  }
  Growth growth;
  double touched_sum = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".jpg") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    base::Result<imaging::JpegCoefficients> mine = imaging::ReadJpegCoefficients(stored);
    if (!mine) continue;
    ++growth.stored;
    auto found = by_row.find(McuRow(*mine, 0));
    if (found == by_row.end()) found = by_row.find(McuRow(*mine, McuRows(*mine) - 1));
    if (found == by_row.end()) continue;
    const std::string_view source = sources[found->second];
    base::Result<imaging::JpegCoefficients> theirs = imaging::ReadJpegCoefficients(source);
    if (!theirs || McuRows(*theirs) != McuRows(*mine)) continue;
    ++growth.matched;
    const int rows = McuRows(*mine);
    int touched = 0;
    for (int row = 0; row < rows; ++row)
      touched += McuRow(*mine, row) != McuRow(*theirs, row);
    touched_sum += 100.0 * touched / rows;
    const double allowed = double(source.size()) * touched / rows;
    const double grew = double(stored.size()) - double(source.size());
    growth.within += grew <= allowed;
    if (100 * grew / source.size() > growth.largest) {
      growth.largest = 100 * grew / source.size();
      growth.allowed_there = 100 * allowed / source.size();
    }
  }
  if (growth.matched > 0) growth.touched_rows = touched_sum / growth.matched;
  return growth;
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

// Reads and writes the coefficients of every picture once, spread over `threads`
// threads; returns the number that made it through both steps, and adds the bytes
// written to `bytes`.
long CoefficientFloor(const std::vector<std::string_view>& pictures, unsigned threads,
                      imaging::HuffmanTables tables, std::uint64_t& bytes) {
  std::atomic<std::size_t> next{0};
  std::atomic<long> done{0};
  std::atomic<std::uint64_t> written{0};
  auto work = [&] {
    for (std::size_t i; (i = next++) < pictures.size();) {
      base::Result<imaging::JpegCoefficients> read =
          imaging::ReadJpegCoefficients(pictures[i]);
      if (!read) continue;
      base::Result<std::string> out = imaging::WriteJpegCoefficients(*read, tables);
      if (!out) continue;
      ++done;
      written += out->size();
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
  for (std::thread& thread : pool) thread.join();
  bytes += written;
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
  // Where its pictures are served, as the run's known picture host; empty: the store.
  std::string picture_host;
};

// The pictures and products a harvest did not store, with their causes, so that an
// incomplete harvest says what went wrong.
class Failures : public harvest::RunObserver {
 public:
  void OnPicture(const harvest::PictureDone& event) override {
    if (event.stored) return;
    const std::lock_guard lock(mutex_);
    lines_.push_back("picture " + event.address + ": " + event.error);
  }
  void OnItemEnd(const harvest::ItemEnded& event) override {
    // A skipped product was stored whole by an earlier run.
    if (event.outcome == harvest::ItemOutcome::kHarvested ||
        event.outcome == harvest::ItemOutcome::kSkipped)
      return;
    const std::lock_guard lock(mutex_);
    lines_.push_back("line " + std::to_string(event.line) + ": " + event.error);
  }
  std::vector<std::string> lines() {
    const std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// One whole run into a fresh folder: the wall time from StartRun to the run's end, and
// what it stored.
struct Harvest {
  double seconds = 0;
  long skipped = 0;        // products an earlier run had harvested: no request
  long page_requests = 0;  // products that were not skipped fetch their pages
  long picture_requests = 0;
  double first_picture = 0;  // seconds from the start to the first picture reported
  double cpu_seconds = 0;    // the whole process's, the store's serving included
  double peak_mb = 0;
  long ok_lines = 0;
  Stored stored;
  long ways[3] = {};  // stored pictures by harvest::PictureWay
  IoCounters io;      // the harvest's own: the stores serve from a child process
  // Processors busy on average in each tenth of the harvest's last second, oldest
  // first; fewer when the harvest was shorter.
  std::vector<double> last_second;
};

// The process's processor time, sampled while a harvest runs.
struct Sample {
  Clock::time_point at;
  double cpu_seconds;
};

std::vector<double> LastSecond(const std::vector<Sample>& samples) {
  std::vector<double> busy;
  if (samples.size() < 2) return busy;
  const Clock::time_point end = samples.back().at;
  // The sample at or just before `at`.
  auto at = [&](Clock::time_point when) {
    const Sample* found = &samples.front();
    for (const Sample& sample : samples)
      if (sample.at <= when) found = &sample;
    return *found;
  };
  for (int tenth = 10; tenth >= 1; --tenth) {
    const Clock::time_point from = end - tenth * std::chrono::milliseconds(100);
    if (from < samples.front().at) continue;
    const Sample a = at(from);
    const Sample b = at(from + std::chrono::milliseconds(100));
    const double span = Seconds(b.at - a.at);
    if (span > 0) busy.push_back((b.cpu_seconds - a.cpu_seconds) / span);
  }
  return busy;
}

// Counts what a run asked the store for, from its events: a product that is not
// skipped fetches its page, and each picture reported was fetched (retries aside).
class RequestCount : public harvest::RunObserver {
 public:
  void OnItemEnd(const harvest::ItemEnded& event) override {
    ++(event.outcome == harvest::ItemOutcome::kSkipped ? skipped : pages);
  }
  void OnPicture(const harvest::PictureDone& event) override {
    if (pictures++ == 0) first_picture = Clock::now();
    if (event.stored) ++ways[static_cast<int>(event.way)];
  }
  std::atomic<long> skipped{0}, pages{0}, pictures{0};
  std::atomic<long> ways[3] = {0, 0, 0};  // stored pictures by harvest::PictureWay
  // When the first picture was reported: stored, stamped and written.
  std::atomic<Clock::time_point> first_picture{};
};

base::Result<Harvest> RunHarvest(const Site& site, const std::string& folder,
                                 int connections, const Options& options, bool keep) {
  auto log = std::make_shared<base::MemoryRunLog>();
  auto count = std::make_shared<RequestCount>();
  std::promise<void> ended;
  harvest::RunRequest request;
  request.job_list_path = base::SystemPath::FromNative(site.job_list);
  request.target = harvest::HarvestTarget::kAll;
  request.save_folder = base::SystemPath::FromNative(folder + "/");
  request.caption = harvest::CaptionText();
  request.connections = connections;
  request.jobs = static_cast<std::size_t>(options.jobs);
  if (options.host_connections > 0) request.host_connections = options.host_connections;
  request.transfer.ca_file = site.ca_file;
  request.warm_up = options.warm_up;
  if (!site.picture_host.empty()) request.picture_hosts = {site.picture_host};
  auto failures = std::make_shared<Failures>();
  request.observers = {failures, count};
  ResetHighWaterMark();
  const Clock::time_point start = Clock::now();
  const double cpu_start = CpuSeconds();
  const IoCounters io_start = ReadIo();
  base::Result<std::size_t> run =
      harvest::StartRun(request, log, [&ended] { ended.set_value(); });
  if (!run) return std::unexpected(run.error());
  std::vector<Sample> samples{{start, cpu_start}};
  std::future<void> end = ended.get_future();
  while (end.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
    samples.push_back({Clock::now(), CpuSeconds()});
  Harvest harvest;
  harvest.seconds = Seconds(Clock::now() - start);
  harvest.cpu_seconds = CpuSeconds() - cpu_start;
  samples.push_back({Clock::now(), cpu_start + harvest.cpu_seconds});
  harvest.last_second = LastSecond(samples);
  harvest.peak_mb = PeakMb();
  harvest.io = Since(io_start);
  for (const std::string& line : log->Lines())
    harvest.ok_lines += line.ends_with(" is OK!");
  harvest.stored = CountStored(folder);
  for (const std::string& line : failures->lines())
    std::fprintf(stderr, "harvest_bench: not stored: %s\n", line.c_str());
  harvest.skipped = count->skipped;
  harvest.page_requests = count->pages;
  harvest.picture_requests = count->pictures;
  for (int way = 0; way < 3; ++way) harvest.ways[way] = count->ways[way];
  if (count->pictures > 0)
    harvest.first_picture = Seconds(count->first_picture.load() - start);
  if (!keep) std::filesystem::remove_all(folder);
  return harvest;
}

// Best and median seconds, the highest peak and whether every harvest stored every
// picture, over the rounds of one kind of harvest.
struct Series {
  std::vector<double> seconds;
  double peak_mb = 0;
  bool complete = true;
  std::vector<double> last_second;  // of the last round
  std::vector<double> cpu_seconds;

  void Add(const Harvest& harvest, long expected) {
    seconds.push_back(harvest.seconds);
    last_second = harvest.last_second;
    cpu_seconds.push_back(harvest.cpu_seconds);
    peak_mb = std::max(peak_mb, harvest.peak_mb);
    complete &= harvest.ok_lines == expected && harvest.stored.files == expected &&
                harvest.stored.jpegs == expected;
  }
};

void PrintRound(const char* what, const Harvest& harvest) {
  std::printf(
      "  %s: %.3f s (%.2f s processor, first picture at %.3f s), %ld pictures, %ld "
      "files, %ld JPEGs, %.1f MB peak; %.1f MB read in %lld calls, %.1f MB written in "
      "%lld calls; %.1f MB stored, ways: %ld coefficients, %ld re-encoded, %ld as it "
      "came\n",
      what, harvest.seconds, harvest.cpu_seconds, harvest.first_picture, harvest.ok_lines,
      harvest.stored.files, harvest.stored.jpegs, harvest.peak_mb,
      harvest.io.read_bytes / 1e6, harvest.io.reads, harvest.io.written_bytes / 1e6,
      harvest.io.writes, harvest.stored.bytes / 1e6,
      harvest.ways[static_cast<int>(harvest::PictureWay::kCoefficients)],
      harvest.ways[static_cast<int>(harvest::PictureWay::kReencoded)],
      harvest.ways[static_cast<int>(harvest::PictureWay::kAsItCame)]);
}

}  // namespace

// How a store is reached.
enum class Link { kLoopback, kHttp2, kHttp11 };
constexpr Link kLinks[] = {Link::kLoopback, Link::kHttp2, Link::kHttp11};

std::string LoadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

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

  // Every store is made up front for each number of products, one for each way of
  // reaching it; those behind the link get a proxy for their pictures and two delay
  // links, one for the pages and one in front of the proxy. The children are forked
  // while this process has no other thread.
  std::vector<int> counts = {options.products};
  if (options.scale) {
    for (const int count : {10, 40, 160})
      if (count != options.products) counts.push_back(count);
  }
  struct Plan {
    int products;
    Link link;
    std::size_t store;                      // index into stores
    bench::TlsProxy* proxy = nullptr;       // the links only
    int page_link = -1, picture_link = -1;  // indexes into the delay links
  };
  std::vector<std::unique_ptr<bench::TlsProxy>> proxies;
  bench::DelayLinks links;
  std::vector<bench::StorePlan> stores;
  std::vector<Plan> plans;
  for (const int count : counts) {
    for (const Link link : kLinks) {
      bench::StorePlan store;
      store.options.products = count;
      store.options.pictures_per_product = options.pictures;
      store.options.picture_size = options.size;
      // Enough threads for every connection the harvest and the proxy keep open.
      store.options.threads = 256;
      store.job_list = folder + "/web-" + std::to_string(count) + "-" +
                       std::to_string(static_cast<int>(link)) + ".txt";
      Plan plan{.products = count, .link = link, .store = stores.size()};
      if (link != Link::kLoopback) {
        proxies.push_back(std::make_unique<bench::TlsProxy>());
        plan.proxy = proxies.back().get();
        if (base::Result<void> ready = plan.proxy->Prepare(); !ready)
          return fail(ready.error());
        base::Result<int> pages = links.Prepare();
        if (!pages) return fail(pages.error());
        base::Result<int> pictures = links.Prepare();
        if (!pictures) return fail(pictures.error());
        plan.page_link = *pages;
        plan.picture_link = *pictures;
        store.page_authority = "127.0.0.1:" + std::to_string(links.port(*pages));
        store.picture_base = "https://127.0.0.1:" + std::to_string(links.port(*pictures));
      }
      stores.push_back(store);
      plans.push_back(plan);
    }
  }
  bench::StoreHost host;
  if (base::Result<void> started = host.Start(stores); !started)
    return fail(started.error());
  std::vector<int> backends(static_cast<std::size_t>(2 * proxies.size()));
  std::map<std::pair<int, Link>, Site> sites;
  for (const Plan& plan : plans) {
    Site& site = sites[{plan.products, plan.link}];
    site.job_list = stores[plan.store].job_list;
    site.expected = static_cast<long>(plan.products) * options.pictures;
    if (!plan.proxy) continue;
    site.picture_host = stores[plan.store].picture_base + "/";
    const int store_port = host.ports()[plan.store];
    const auto protocol = plan.link == Link::kHttp2 ? bench::TlsProxy::Protocol::kHttp2
                                                    : bench::TlsProxy::Protocol::kHttp11;
    if (base::Result<void> started = plan.proxy->Start(store_port, protocol); !started)
      return fail(started.error());
    site.ca_file = plan.proxy->certificate();
    backends[static_cast<std::size_t>(plan.page_link)] = store_port;
    backends[static_cast<std::size_t>(plan.picture_link)] = plan.proxy->port();
  }
  if (base::Result<void> started = links.Start(backends, options.rtt_ms); !started)
    return fail(started.error());

  // Before the first thread and the first ProcessorCount, which the harvest's thread
  // counts follow: every later thread inherits the mask.
  if (options.processors > 0) {
    if (base::Result<void> narrowed = KeepProcessors(options.processors); !narrowed)
      return fail(narrowed.error());
  }
  const unsigned processors = base::ProcessorCount();
  harvest::WorkerPool::Instance();
  bool complete = true;
  int serial = 0;
  auto images = [&] { return folder + "/images-" + std::to_string(++serial); };
  const std::string load_before = LoadAverage();

  std::printf(
      "machine: %u processors, load average %s; %d x %d pictures of %d x %d; "
      "connections %d, jobs %s, host connections %s, warm-up %s\n",
      processors, load_before.c_str(), options.products, options.pictures, options.size,
      options.size, options.connections,
      options.jobs > 0 ? std::to_string(options.jobs).c_str() : "the default",
      options.host_connections > 0 ? std::to_string(options.host_connections).c_str()
                                   : "default",
      options.warm_up ? "on" : "off");

  // The floor's copy of the same pictures: the store is made the same way here.
  const tools::DemoStore same(stores.front().options);
  const std::vector<std::string_view> pictures = same.PictureBytes();
  const Site& loopback = sites.at({options.products, Link::kLoopback});
  const Site& http2 = sites.at({options.products, Link::kHttp2});
  const Site& http11 = sites.at({options.products, Link::kHttp11});
  const long expected = loopback.expected;
  Series fast, many, one, old;
  std::vector<double> floor_seconds, floor_cpu, coefficient_seconds, optimised_seconds;
  std::uint64_t source_bytes = 0;
  for (const std::string_view picture : pictures) source_bytes += picture.size();
  struct Kind {
    const char* name;
    const Site* site;
    int connections;
    Series* series;
  };
  const Kind kinds[] = {
      {"loopback", &loopback, options.connections, &fast},
      {"link HTTP/2, connections K", &http2, options.connections, &many},
      {"link HTTP/2, connections 1", &http2, 1, &one},
      {"link HTTP/1.1, connections K", &http11, options.connections, &old},
  };
  for (int round = 0; round < options.repeat; ++round) {
    std::printf("round %d:\n", round + 1);
    for (const Kind& kind : kinds) {
      if (options.only_loopback && &kind != &kinds[0]) continue;
      const std::string into = images();
      // The first harvest's pictures are kept until their sizes are checked.
      const bool check = round == 0 && &kind == &kinds[0];
      base::Result<Harvest> harvest =
          RunHarvest(*kind.site, into, kind.connections, options, options.keep || check);
      if (!harvest) return fail(harvest.error());
      kind.series->Add(*harvest, expected);
      PrintRound(kind.name, *harvest);
      if (!check) continue;
      const Growth growth = CheckGrowth(pictures, into);
      std::printf(
          "  stored against the source plus the caption rows' share: %ld of %ld JPEGs "
          "within (%ld matched to their source), largest growth %.2f %% where %.2f %% "
          "allowed; caption rows %.1f %% of a picture on average\n",
          growth.within, growth.stored, growth.matched, growth.largest,
          growth.allowed_there, growth.touched_rows);
      complete &= growth.within == expected;
      if (!options.keep) std::filesystem::remove_all(into);
    }
    if (options.only_loopback) continue;
    const Clock::time_point floor_start = Clock::now();
    const double floor_cpu_start = CpuSeconds();
    const long floor_done = Floor(pictures, processors);
    floor_seconds.push_back(Seconds(Clock::now() - floor_start));
    floor_cpu.push_back(CpuSeconds() - floor_cpu_start);
    complete &= floor_done == expected;
    std::printf("  floor: %.3f s (%.2f s processor), %ld pictures on %u threads\n",
                floor_seconds.back(), floor_cpu.back(), floor_done, processors);
    // The standard tables, as the harvest writes the store's pictures (they came with
    // them), and tables made for each picture.
    for (const bool made : {false, true}) {
      const Clock::time_point start = Clock::now();
      std::uint64_t bytes = 0;
      const long done = CoefficientFloor(pictures, processors,
                                         made ? imaging::HuffmanTables::kMadeForThePicture
                                              : imaging::HuffmanTables::kStandard,
                                         bytes);
      std::vector<double>& seconds = made ? optimised_seconds : coefficient_seconds;
      seconds.push_back(Seconds(Clock::now() - start));
      complete &= done == expected;
      std::printf(
          "  coefficient floor%s: %.3f s, %ld pictures, %.1f MB (the sources %.1f "
          "MB)\n",
          made ? ", tables made for each picture" : "", seconds.back(), done, bytes / 1e6,
          source_bytes / 1e6);
    }
  }

  auto line = [](const char* what, const Series& series) {
    std::printf("  %-30s best %.3f s, median %.3f s, peak %.1f MB\n", what,
                Best(series.seconds), Median(series.seconds), series.peak_mb);
  };
  auto ratio = [](const char* what, const std::vector<double>& top,
                  const std::vector<double>& bottom, const char* target) {
    std::printf("  %-30s best %.2f, median %.2f (target %s)\n", what,
                Best(top) / Best(bottom), Median(top) / Median(bottom), target);
  };
  if (options.only_loopback) {
    line(kinds[0].name, *kinds[0].series);
    std::printf("  processors busy in each 100 ms of the last second (last round):");
    for (const double busy : kinds[0].series->last_second) std::printf(" %4.1f", busy);
    std::printf("\n");
    std::filesystem::remove_all(folder);
    return kinds[0].series->complete ? 0 : 1;
  }
  std::printf("\n%d x %d pictures, %d ms round trip on the link:\n", options.products,
              options.pictures, options.rtt_ms);
  std::printf("  %-30s best %.3f s, median %.3f s\n", "floor", Best(floor_seconds),
              Median(floor_seconds));
  std::printf("  %-30s best %.3f s, median %.3f s\n", "coefficient floor",
              Best(coefficient_seconds), Median(coefficient_seconds));
  std::printf("  %-30s best %.3f s, median %.3f s\n", "  tables made for each",
              Best(optimised_seconds), Median(optimised_seconds));
  for (const Kind& kind : kinds) line(kind.name, *kind.series);
  ratio("loopback / floor", fast.seconds, floor_seconds, "<= 0.9");
  ratio("loopback / coefficient floor", fast.seconds, coefficient_seconds, "as low");
  ratio("coefficient floor / floor", coefficient_seconds, floor_seconds, "< 1");
  // What the ratio would be with every processor free to the harvest: its processor
  // time against the floor's.
  ratio("  processor time", fast.cpu_seconds, floor_cpu, "the bound of the above");
  ratio("link HTTP/2 / loopback", many.seconds, fast.seconds, "<= 1.25");
  ratio("link HTTP/1.1 / link HTTP/2", old.seconds, many.seconds, "<= 1.5");
  ratio("connections 1 / K (HTTP/2)", one.seconds, many.seconds, "> 1");
  std::printf("  processors busy in each 100 ms of the last second (last round):\n");
  for (const Kind& kind : kinds) {
    std::printf("    %-28s", kind.name);
    for (const double busy : kind.series->last_second) std::printf(" %4.1f", busy);
    std::printf("\n");
  }
  double peak = 0;
  for (const Kind& kind : kinds) {
    peak = std::max(peak, kind.series->peak_mb);
    complete &= kind.series->complete;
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

  if (options.scale) {
    std::printf("scale (one harvest each, connections %d):\n", options.connections);
    std::map<std::pair<int, Link>, double> seconds;
    for (const int products : {10, 40, 160}) {
      std::printf("  %3d products:", products);
      for (const Link link : kLinks) {
        const Site& site = sites.at({products, link});
        base::Result<Harvest> harvest =
            RunHarvest(site, images(), options.connections, options, options.keep);
        if (!harvest) return fail(harvest.error());
        Series check;
        check.Add(*harvest, site.expected);
        complete &= check.complete;
        peak = std::max(peak, harvest->peak_mb);
        seconds[{products, link}] = harvest->seconds;
        std::printf(" %s %.3f s (%.1f MB)",
                    link == Link::kLoopback ? "loopback"
                    : link == Link::kHttp2  ? "HTTP/2"
                                            : "HTTP/1.1",
                    harvest->seconds, harvest->peak_mb);
      }
      std::printf("\n");
    }
    std::printf("  per product, 160 against 40:");
    for (const Link link : kLinks)
      std::printf(" %.2f", seconds[{160, link}] / 4 / seconds[{40, link}]);
    std::printf(" (target within 1.10)\n");
  }
  std::printf("peak memory %.1f MB (target < 150); load average after %s\n", peak,
              LoadAverage().c_str());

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
