// Stamping a photo-like JPEG against the floor no stamper can beat: decoding and
// re-encoding the same bytes at quality 90 with libjpeg-turbo, in memory, nothing
// drawn and no file touched. BM_StampFormatOverFloor does the same for the same photo
// as PNG and WebP (lossy and lossless): its floor is that format's decode plus the
// JPEG encode. Run:
//   build/<dir>/bench/imaging/imaging_bench --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
// BM_PeakMemoryOfOneStamping's peak_MiB is the resident memory one stamping adds at
// its peak (the process's high-water mark, reset just before it).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "imaging/caption_style.h"
#include "imaging/decode_picture.h"
#include "imaging/fixture_encoders.h"
#include "imaging/jpeg_codec.h"
#include "imaging/jpeg_coefficient_stamp.h"
#include "imaging/stamp_caption.h"
#include "imaging/stamp_file_for_test.h"
#include "imaging/synthetic_photo.h"
#include "text/code_page.h"

namespace {

const std::string& Caption() {
  static const std::string caption =
      text::Utf8ToAnsi("官网：www.velmar.example/QQ微信:0000-0000");
  return caption;
}

// One JPEG per size, made once: a SyntheticPhoto at quality 90, like a download.
const std::string& Photo(int size) {
  static std::mutex mutex;
  static std::map<int, std::string> photos;
  std::lock_guard<std::mutex> lock(mutex);
  std::string& photo = photos[size];
  if (photo.empty())
    photo = imaging::EncodeJpeg(imaging::SyntheticPhoto(size, size, 1), 90).value();
  return photo;
}

const std::string& Folder() {
  static const std::string folder = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "imaging_bench_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    std::atexit([] { std::filesystem::remove_all(Folder()); });
    return pattern + "/";
  }();
  return folder;
}

// Photo(size) as a file, written once before any stamper reads it.
std::string SourceFile(int size) {
  static std::mutex mutex;
  static std::map<int, std::string> files;
  const std::string& photo = Photo(size);
  std::lock_guard<std::mutex> lock(mutex);
  std::string& file = files[size];
  if (file.empty()) {
    file = Folder() + "source-" + std::to_string(size) + ".jpg";
    std::ofstream(file, std::ios::binary) << photo;
  }
  return file;
}

// Reads a "Vm...:  1234 kB" line of /proc/self/status, in KiB.
long StatusKib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0)
      return std::atol(line.c_str() + field.size() + 1);
  }
  return -1;
}

// The resident memory one stamping adds at its peak, in MiB.
double PeakOfOneStamping(const std::string& source, const std::string& destination) {
  std::ofstream("/proc/self/clear_refs") << "5";  // resets VmHWM to the current VmRSS
  const long before = StatusKib("VmRSS");
  imaging::StampCaption(source, Caption(), destination);
  const long peak = StatusKib("VmHWM");
  return before < 0 || peak < 0 ? -1 : double(peak - before) / 1024;
}

void BM_StampCaption(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const std::string source = SourceFile(size);
  const std::string destination = Folder() + "stamped-" + std::to_string(size) + "-" +
                                  std::to_string(state.thread_index()) + ".jpg";
  // Loads the face once and proves the picture stamps.
  if (auto stamped = imaging::TryStampCaption(source, Caption(), destination); !stamped) {
    state.SkipWithError(stamped.error().detail.c_str());
    return;
  }
  for (auto _ : state) imaging::StampCaption(source, Caption(), destination);
  state.SetItemsProcessed(state.iterations());
}

void BM_DecodeEncodeFloor(benchmark::State& state) {
  const std::string& photo = Photo(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    imaging::Raster raster = imaging::DecodeJpeg(photo).value();
    benchmark::DoNotOptimize(imaging::EncodeJpeg(raster, 90).value());
  }
  state.SetItemsProcessed(state.iterations());
}

// The parts of a JPEG's way through its coefficients, in memory: reading them
// (entropy decoding), the caption written into them, and writing them back.
void BM_CoefficientParts(benchmark::State& state) {
  const std::string& photo = Photo(static_cast<int>(state.range(0)));
  const imaging::CaptionStyle style = imaging::DefaultCaptionStyle(Caption());
  const imaging::PlacedCaption placed =
      imaging::PlaceStyledCaption(style, int(state.range(0)), int(state.range(0)))
          .value();
  using Clock = std::chrono::steady_clock;
  Clock::duration read{}, stamp{}, write{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    imaging::JpegCoefficients coefficients = imaging::ReadJpegCoefficients(photo).value();
    const Clock::time_point read_end = Clock::now();
    imaging::StampCoefficients(placed, coefficients);
    const Clock::time_point stamp_end = Clock::now();
    benchmark::DoNotOptimize(imaging::WriteJpegCoefficients(coefficients).value());
    read += read_end - start;
    stamp += stamp_end - read_end;
    write += Clock::now() - stamp_end;
  }
  const double n = double(state.iterations());
  state.counters["read_ms"] = std::chrono::duration<double, std::milli>(read).count() / n;
  state.counters["stamp_ms"] =
      std::chrono::duration<double, std::milli>(stamp).count() / n;
  state.counters["write_ms"] =
      std::chrono::duration<double, std::milli>(write).count() / n;
  state.SetItemsProcessed(state.iterations());
}

// The per-iteration times of the floor (decode and encode alone) and of the stamping,
// and their ratio.
void ReportFloorAndStamp(benchmark::State& state, std::chrono::steady_clock::duration floor,
                         std::chrono::steady_clock::duration stamp) {
  const double n = double(state.iterations());
  state.counters["floor_ms"] =
      std::chrono::duration<double, std::milli>(floor).count() / n;
  state.counters["stamp_ms"] =
      std::chrono::duration<double, std::milli>(stamp).count() / n;
  state.counters["ratio"] = double(stamp.count()) / double(floor.count());
}

// Both in turn within each iteration, so that a busy machine slows both alike: the
// counters give each one's mean time and their ratio.
void BM_StampOverFloor(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const std::string& photo = Photo(size);
  const std::string source = SourceFile(size);
  const std::string destination = Folder() + "paired-" + std::to_string(size) + ".jpg";
  if (auto stamped = imaging::TryStampCaption(source, Caption(), destination); !stamped) {
    state.SkipWithError(stamped.error().detail.c_str());
    return;
  }
  using Clock = std::chrono::steady_clock;
  Clock::duration floor{}, stamp{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    imaging::Raster raster = imaging::DecodeJpeg(photo).value();
    benchmark::DoNotOptimize(imaging::EncodeJpeg(raster, 90).value());
    raster = {};
    const Clock::time_point middle = Clock::now();
    imaging::StampCaption(source, Caption(), destination);
    const Clock::time_point end = Clock::now();
    floor += middle - start;
    stamp += end - middle;
  }
  ReportFloorAndStamp(state, floor, stamp);
}

enum SourceFormat { kPng, kLossyWebp, kLosslessWebp };

// The 800 x 800 photo in `format`, made once and written to a file once.
struct FormatSource {
  std::string bytes;
  std::string file;
  imaging::PictureFormat format;
};

const FormatSource& SourceIn(int format) {
  static std::mutex mutex;
  static std::map<int, FormatSource> sources;
  std::lock_guard<std::mutex> lock(mutex);
  FormatSource& source = sources[format];
  if (source.bytes.empty()) {
    const imaging::Raster photo = imaging::SyntheticPhoto(800, 800, 1);
    imaging::WebpEncoding webp;
    webp.lossless = format == kLosslessWebp;
    source.bytes = format == kPng ? imaging::EncodePng(photo).value()
                                  : imaging::EncodeWebp({photo}, webp).value();
    source.format =
        format == kPng ? imaging::PictureFormat::kPng : imaging::PictureFormat::kWebp;
    source.file = Folder() + "source-800-format-" + std::to_string(format) + ".jpg";
    std::ofstream(source.file, std::ios::binary) << source.bytes;
  }
  return source;
}

// Stamping an 800 x 800 PNG or WebP file against its floor, both in turn within each
// iteration as in BM_StampOverFloor.
void BM_StampFormatOverFloor(benchmark::State& state) {
  const FormatSource& source = SourceIn(static_cast<int>(state.range(0)));
  const std::string destination =
      Folder() + "format-" + std::to_string(state.range(0)) + ".jpg";
  if (auto stamped = imaging::TryStampCaption(source.file, Caption(), destination);
      !stamped) {
    state.SkipWithError(stamped.error().detail.c_str());
    return;
  }
  using Clock = std::chrono::steady_clock;
  Clock::duration floor{}, stamp{};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    imaging::Raster raster = imaging::DecodePicture(source.bytes, source.format).value();
    benchmark::DoNotOptimize(imaging::EncodeJpeg(raster, 90).value());
    raster = {};
    const Clock::time_point middle = Clock::now();
    imaging::StampCaption(source.file, Caption(), destination);
    const Clock::time_point end = Clock::now();
    floor += middle - start;
    stamp += end - middle;
  }
  ReportFloorAndStamp(state, floor, stamp);
  state.counters["source_KiB"] = double(source.bytes.size()) / 1024;
}

// Runs last: it fixes malloc's mmap threshold, so that every large buffer (the
// source bytes, the raster, the encoded picture) is mapped fresh and returned at
// once, and the high-water mark sees each of them instead of recycled heap.
void BM_PeakMemoryOfOneStamping(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  const std::string source = SourceFile(size);
  const std::string destination = Folder() + "peak-" + std::to_string(size) + ".jpg";
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  imaging::StampCaption(source, Caption(), destination);  // the face loads once
  double peak = 0;
  for (auto _ : state) {
    ::malloc_trim(0);
    peak = PeakOfOneStamping(source, destination);
  }
  state.counters["peak_MiB"] = peak;
  state.counters["raster_MiB"] = 3.0 * size * size / (1024 * 1024);
}

BENCHMARK(BM_DecodeEncodeFloor)->Arg(800)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StampCaption)->Arg(800)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoefficientParts)->Arg(800)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StampOverFloor)->Arg(800)->Arg(2000)->Unit(benchmark::kMillisecond);
// Eight stampers at once share the one font face: their time per picture should
// follow the floor's at eight threads, not grow with a lock.
BENCHMARK(BM_DecodeEncodeFloor)
    ->Arg(800)
    ->Threads(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StampCaption)
    ->Arg(800)
    ->Threads(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StampFormatOverFloor)
    ->ArgName("png0_lossywebp1_losslesswebp2")
    ->Arg(kPng)
    ->Arg(kLossyWebp)
    ->Arg(kLosslessWebp)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeakMemoryOfOneStamping)->Arg(800)->Arg(2000)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
