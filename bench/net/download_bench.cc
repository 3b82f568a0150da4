// Downloads of 200 pictures of 150 KB from a loopback server, as one product's
// pictures come from one host, through the shared transfer loop: with its connections
// reused and with a new connection per picture, against a server that answers at once and one that waits
// 20 ms before each response.
//
//   build/<dir>/bench/net/net_bench
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/replace_file.h"
#include "net/fetch_raw.h"
#include "net/transfer_loop.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPictures = 200;
constexpr std::size_t kPictureBytes = 150 * 1024;

class PictureServer {
 public:
  explicit PictureServer(std::chrono::milliseconds delay) {
    std::string picture(kPictureBytes, '\0');
    for (std::size_t i = 0; i < picture.size(); ++i)
      picture[i] = static_cast<char>(i * 31);
    server_.Get(R"(/pic/\d+\.jpg)",
                [picture, delay](const httplib::Request&, httplib::Response& response) {
                  if (delay.count() > 0) std::this_thread::sleep_for(delay);
                  response.set_content(picture, "image/jpeg");
                });
    server_.set_keep_alive_max_count(100'000);
    port_ = server_.bind_to_any_port("127.0.0.1");
    listener_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~PictureServer() {
    server_.stop();
    listener_.join();
  }
  std::string Url(int index) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/pic/" + std::to_string(index) +
           ".jpg";
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread listener_;
};

// One picture through the process's transfer loop into a file replaced only when the
// body came whole, as the harvest stores its pictures.
bool Download(const std::string& url, const fs::path& path,
              const net::TransferOptions& options) {
  base::Result<base::FileReplacement> file = base::FileReplacement::Begin(path.string());
  // The loop opens the temporary file by its path; on Windows it could not while this
  // handle holds it.
  if (!file || !file->Close()) return false;
  return net::TransferLoop::Shared()
             .Download(net::DownloadOrder{
                 .url = url, .path = file->temporary_path(), .options = options})
             .get()
             .has_value() &&
         file->Commit().has_value();
}

fs::path Folder() {
  static const fs::path folder = [] {
    fs::path path =
        fs::temp_directory_path() / ("net_bench_" + std::to_string(::getpid()));
    fs::create_directories(path);
    return path;
  }();
  return folder;
}

// state.range(0): reuse connections (1) or not (0); range(1): server delay in ms;
// range(2): threads sharing the 200 pictures.
void BM_Download(benchmark::State& state) {
  PictureServer server(std::chrono::milliseconds(state.range(1)));
  net::TransferOptions options;
  options.reuse_connections = state.range(0) != 0;
  const int threads = static_cast<int>(state.range(2));
  for (auto _ : state) {
    std::vector<std::thread> workers;
    std::vector<int> failed(threads, 0);
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&, t] {
        for (int i = t; i < kPictures; i += threads) {
          const fs::path path = Folder() / ("[A]Main_" + std::to_string(i) + ".jpg");
          if (!Download(server.Url(i), path, options)) ++failed[t];
        }
      });
    }
    for (std::thread& worker : workers) worker.join();
    for (int f : failed)
      if (f != 0) state.SkipWithError("a download failed");
  }
  state.SetItemsProcessed(state.iterations() * kPictures);
  state.SetBytesProcessed(state.iterations() * kPictures *
                          static_cast<int64_t>(kPictureBytes));
}

void BM_FetchRaw(benchmark::State& state) {
  PictureServer server(std::chrono::milliseconds(state.range(1)));
  net::TransferOptions options;
  options.reuse_connections = state.range(0) != 0;
  for (auto _ : state) {
    for (int i = 0; i < kPictures; ++i) {
      const net::RawFetch fetch = net::FetchRawText(server.Url(i), false, options);
      if (fetch.text.size() != kPictureBytes) state.SkipWithError("a fetch failed");
      benchmark::DoNotOptimize(fetch.text.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kPictures);
}

BENCHMARK(BM_Download)
    ->ArgNames({"reuse", "delay_ms", "threads"})
    ->Args({0, 0, 1})
    ->Args({1, 0, 1})
    ->Args({0, 20, 1})
    ->Args({1, 20, 1})
    ->Args({0, 0, 4})
    ->Args({1, 0, 4})
    ->Args({0, 20, 4})
    ->Args({1, 20, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FetchRaw)
    ->ArgNames({"reuse", "delay_ms"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  fs::remove_all(Folder());
  return 0;
}
