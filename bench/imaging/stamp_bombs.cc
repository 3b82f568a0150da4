// Decompression bombs stamped by many threads at once, to measure the peak memory
// the decode budget allows. Two steps, so that making the pictures does not count:
//   imaging_bombs make FOLDER
//     writes FOLDER/short.jpg (a progressive JPEG of a few hundred bytes declaring
//     10000 x 10000 pixels, its scans ending at once: libjpeg fills the rest),
//     FOLDER/complete.jpg (a complete progressive 10000 x 10000 JPEG) and
//     FOLDER/scans.jpg (a flat 2000 x 2000 progressive JPEG that repeats its last
//     scan 20000 times)
//     and FOLDER/ordinary.jpg (a 1500 x 1500 photo)
//   /usr/bin/time -v imaging_bombs stamp FILE THREADS [legacy]
//     stamps a copy of FILE per thread, all at once, and prints the outcome, the
//     process's peak resident memory and the wall time; /usr/bin/time's "Maximum
//     resident set size" is the same peak seen from outside.
//   imaging_bombs queue HUGE N ORDINARY M [unnamed]
//     stamps N copies of HUGE as one product's pictures and, once they wait for the
//     decode budget, M copies of ORDINARY, each a product of its own (or, with
//     "unnamed", all naming no product: the budget then serves them as they came);
//     prints when the ordinary ones were all done and when everything was.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "base/read_file.h"
#include "imaging/decode_budget.h"
#include "imaging/jpeg_codec.h"
#include "imaging/stamp_caption.h"
#include "imaging/stamp_file_for_test.h"
#include "imaging/synthetic_photo.h"
#include "text/code_page.h"

namespace {

std::string Caption() {
  return text::Utf8ToAnsi("官网：www.velmar.example/QQ微信:0000-0000");
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return bool(out);
}

// Sets the frame header's height and width.
void Declare(std::string& jpeg, int width, int height) {
  const std::size_t sof = jpeg.find("\xFF\xC2");
  jpeg[sof + 5] = char(height >> 8);
  jpeg[sof + 6] = char(height & 0xFF);
  jpeg[sof + 7] = char(width >> 8);
  jpeg[sof + 8] = char(width & 0xFF);
}

std::string RepeatLastScan(const std::string& jpeg, int extra) {
  const std::size_t sos = jpeg.rfind("\xFF\xDA"), eoi = jpeg.rfind("\xFF\xD9");
  std::string repeated = jpeg.substr(0, eoi);
  for (int i = 0; i < extra; ++i) repeated += jpeg.substr(sos, eoi - sos);
  return repeated + jpeg.substr(eoi);
}

int Make(const std::string& folder) {
  imaging::EncodeOptions progressive;
  progressive.progressive = true;
  std::string tiny =
      imaging::EncodeJpeg(imaging::SyntheticPhoto(8, 8, 1), 90, progressive).value();
  Declare(tiny, 10000, 10000);
  imaging::Raster flat{10000, 10000, 3, {}, {}};
  flat.pixels.assign(std::size_t(10000) * 10000 * 3, 200);
  const std::string complete = imaging::EncodeJpeg(flat, 90, progressive).value();
  // A flat picture's last scan is a few bytes of end-of-band runs, however large the
  // picture: each copy still walks every block.
  flat = imaging::Raster{2000, 2000, 3, {}, {}};
  flat.pixels.assign(std::size_t(2000) * 2000 * 3, 200);
  const std::string scans =
      RepeatLastScan(imaging::EncodeJpeg(flat, 90, progressive).value(), 20000);
  const std::string ordinary =
      imaging::EncodeJpeg(imaging::SyntheticPhoto(1500, 1500, 3), 90).value();
  const bool written = WriteFile(folder + "/short.jpg", tiny) &&
                       WriteFile(folder + "/complete.jpg", complete) &&
                       WriteFile(folder + "/scans.jpg", scans) &&
                       WriteFile(folder + "/ordinary.jpg", ordinary);
  std::printf(
      "short.jpg %zu bytes, complete.jpg %zu bytes, scans.jpg %zu bytes, ordinary.jpg "
      "%zu "
      "bytes\n",
      tiny.size(), complete.size(), scans.size(), ordinary.size());
  return written ? 0 : 1;
}

long PeakKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

int Stamp(const std::string& file, int threads, bool legacy) {
  const std::string bytes = base::ReadFile(file, 1ull << 30).value_or("");
  const std::string folder = (std::filesystem::temp_directory_path() /
                              ("imaging_bombs_" + std::to_string(getpid())))
                                 .string();
  std::filesystem::create_directories(folder);
  std::vector<std::string> copies;
  for (int t = 0; t < threads; ++t) {
    copies.push_back(folder + "/" + std::to_string(t) + ".jpg");
    WriteFile(copies.back(), bytes);
  }
  imaging::StampOptions options;
  options.legacy = legacy;
  const std::string caption = Caption();
  std::vector<std::string> outcomes(threads);
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      const base::Result<void> stamped =
          imaging::TryStampCaption(copies[t], caption, copies[t], options);
      outcomes[t] = stamped ? "stamped" : stamped.error().detail;
    });
  }
  for (std::thread& thread : pool) thread.join();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::filesystem::remove_all(folder);
  std::printf("%d x %s (%s mode): %s\n", threads, file.c_str(),
              legacy ? "legacy" : "default", outcomes[0].c_str());
  for (int t = 1; t < threads; ++t) {
    if (outcomes[t] != outcomes[0])
      std::printf("  thread %d: %s\n", t, outcomes[t].c_str());
  }
  std::printf("peak resident %.0f MiB, %.2f s\n", PeakKib() / 1024.0, seconds);
  return 0;
}

int Queue(const std::string& huge_file, int huge, const std::string& ordinary_file,
          int ordinary, bool unnamed) {
  const std::string folder = (std::filesystem::temp_directory_path() /
                              ("imaging_queue_" + std::to_string(getpid())))
                                 .string();
  std::filesystem::create_directories(folder);
  const std::string huge_bytes = base::ReadFile(huge_file, 1ull << 30).value_or(""),
                    ordinary_bytes = base::ReadFile(ordinary_file, 1ull << 30).value_or("");
  const int total = huge + ordinary;
  std::vector<std::string> copies;
  for (int t = 0; t < total; ++t) {
    copies.push_back(folder + "/" + std::to_string(t) + ".jpg");
    WriteFile(copies.back(), t < huge ? huge_bytes : ordinary_bytes);
  }
  const std::string caption = Caption();
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  std::vector<double> done(total);
  std::vector<std::thread> pool;
  const auto stamp = [&](int t) {
    imaging::StampOptions options;
    options.product = unnamed ? 0 : t < huge ? 1 : 2 + t;
    (void)imaging::TryStampCaption(copies[t], caption, copies[t], options);
    done[t] = std::chrono::duration<double>(Clock::now() - start).count();
  };
  for (int t = 0; t < huge; ++t) pool.emplace_back(stamp, t);
  while (imaging::SharedDecodeBudget().Waiting() + 1 < std::size_t(huge))
    std::this_thread::yield();
  for (int t = huge; t < total; ++t) pool.emplace_back(stamp, t);
  for (std::thread& thread : pool) thread.join();
  std::filesystem::remove_all(folder);
  double ordinary_done = 0, all_done = 0;
  for (int t = 0; t < total; ++t) {
    all_done = std::max(all_done, done[t]);
    if (t >= huge) ordinary_done = std::max(ordinary_done, done[t]);
  }
  std::printf(
      "%d x %s of one product, then %d x %s of their own: ordinary ones done "
      "after %.2f s, all after %.2f s\n",
      huge, huge_file.c_str(), ordinary, ordinary_file.c_str(), ordinary_done, all_done);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "make") == 0) return Make(argv[2]);
  if ((argc == 4 || argc == 5) && std::strcmp(argv[1], "stamp") == 0) {
    return Stamp(argv[2], std::atoi(argv[3]),
                 argc == 5 && std::strcmp(argv[4], "legacy") == 0);
  }
  if ((argc == 6 || argc == 7) && std::strcmp(argv[1], "queue") == 0) {
    return Queue(argv[2], std::atoi(argv[3]), argv[4], std::atoi(argv[5]),
                 argc == 7 && std::strcmp(argv[6], "unnamed") == 0);
  }
  std::fprintf(stderr,
               "usage: %s make FOLDER\n       %s stamp FILE THREADS [legacy]\n"
               "       %s queue HUGE N ORDINARY M [unnamed]\n",
               argv[0], argv[0], argv[0]);
  return 2;
}
