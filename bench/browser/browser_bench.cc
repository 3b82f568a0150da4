// One shell product page read through the headless browser (started once, its tab
// opened, loaded, the site API's answer and the document taken, the tab closed)
// against the same page through today's plain page client, both from the fake marketplace
// on 127.0.0.1; a cold read that starts the browser too; and the browser's memory,
// proportional set size summed over its processes, with three tabs held open by a
// site API that answers after 3 s, against the same browser idle.
//
//   build/<dir>/bench/browser/browser_bench
#include <benchmark/benchmark.h>
#include <dirent.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "browser/browser_page_source.h"
#include "harvest/site_api_page_reader.h"
#include "net/current_page_fetch.h"
#include "tools/fake_marketplace.h"

namespace {

using tools::FakeKind;

browser::BrowserOptions Options() {
  browser::BrowserOptions options;
  options.extra_args = {"--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1"};
  options.site_api_marker = harvest::kSiteApiMarker;
  options.profile_folder = "/tmp/velmar-browser-bench-profile";
  return options;
}

// Started at the first call and shared by the benchmarks. It is never deleted, so it keeps serving
// until the process ends. Without it there is nothing to measure, hence the abort.
tools::FakeMarketplace& Market() {
  static tools::FakeMarketplace* market = [] {
    auto* m = new tools::FakeMarketplace();
    if (!m->Start()) std::abort();
    return m;
  }();
  return *market;
}

std::string ShellUrl(tools::FakeMarketplace& market) {
  return market.Url(market.product(FakeKind::kShell).page_path);
}

void BM_PlainFetch(benchmark::State& state) {
  // Taken before the loop, so that starting the marketplace is not timed.
  const std::string url = ShellUrl(Market());
  for (auto _ : state) {
    base::Result<net::CurrentPage> page = net::FetchCurrentPage(url);
    if (!page) state.SkipWithError(page.error().detail.c_str());
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK(BM_PlainFetch)->Unit(benchmark::kMillisecond);

void BM_BrowserWarmRead(benchmark::State& state) {
  browser::BrowserPageSource source(Options());
  const std::string url = ShellUrl(Market());
  // This untimed read starts the browser, so the loop measures only reads in a running one.
  if (!source.ReadProductPage(url)) state.SkipWithError("the browser did not start");
  for (auto _ : state) {
    base::Result<browser::BrowserPage> page = source.ReadProductPage(url);
    // A page without the site API's answer counts as a failure, since its time would stand for
    // less work.
    if (!page || !page->api_answer) state.SkipWithError("no site API answer");
  }
}
BENCHMARK(BM_BrowserWarmRead)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_BrowserColdRead(benchmark::State& state) {
  const std::string url = ShellUrl(Market());
  for (auto _ : state) {
    // A new source in each iteration puts the browser's start inside the measured time. Shutdown()
    // runs with the clock stopped.
    browser::BrowserPageSource source(Options());
    base::Result<browser::BrowserPage> page = source.ReadProductPage(url);
    if (!page || !page->api_answer) state.SkipWithError("no site API answer");
    state.PauseTiming();
    source.Shutdown();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BrowserColdRead)->Unit(benchmark::kMillisecond)->Iterations(5);

// Proportional set size of `root` and all its descendants, in bytes; `count` gets
// their number.
double TreePss(int root, int* count = nullptr) {
  // Maps each process to its parent. Names in /proc that are not numbers, such as "meminfo",
  // become 0 in atoi and are skipped.
  std::map<int, int> parent;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      const int pid = std::atoi(entry->d_name);
      if (pid <= 0) continue;
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string line;
      std::getline(stat, line);
      // The command name stands in parentheses and may itself hold blanks or ")", so the fields
      // are read from after the last one: "42 (a) b) S 7" gives state S and parent 7. A process
      // that ended meanwhile leaves an empty line and is skipped.
      const std::size_t close = line.rfind(')');
      if (close == std::string::npos) continue;
      char state_char = 0;
      int ppid = 0;
      if (std::sscanf(line.c_str() + close + 1, " %c %d", &state_char, &ppid) == 2) {
        parent[pid] = ppid;
      }
    }
    closedir(proc);
  }
  std::set<int> tree = {root};
  // The map runs in order of process id, and a child may have a lower id than its parent, so
  // passes repeat until one adds nothing. With root 50, 30 under 50 and 20 under 30, the first
  // pass adds 30, the second 20, and the third ends the loop.
  for (bool grew = true; grew;) {
    grew = false;
    for (auto [pid, ppid] : parent) {
      if (tree.contains(ppid) && tree.insert(pid).second) grew = true;
    }
  }
  double bytes = 0;
  if (count != nullptr) *count = static_cast<int>(tree.size());
  for (int pid : tree) {
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    for (std::string line; std::getline(rollup, line);) {
      // The colon keeps out lines such as "Pss_Anon:". The value is in units of 1024 bytes.
      // Proportional size divides a shared page among its users, so the sum does not count it once
      // for every process. A process that has gone adds nothing.
      if (line.starts_with("Pss:")) bytes += std::atof(line.c_str() + 4) * 1024;
    }
  }
  return bytes;
}

void BM_BrowserMemoryPerTab(benchmark::State& state) {
  constexpr int kTabs = 3;
  tools::FakeMarketplace slow({.api_delay_ms = 3000});
  if (!slow.Start()) state.SkipWithError("no marketplace");
  const std::string quick = ShellUrl(Market());
  const std::string url = slow.Url(slow.product(FakeKind::kShell).page_path);
  browser::BrowserOptions options = Options();
  options.tabs = kTabs;
  browser::BrowserPageSource source(options);
  double idle = 0, busy = 0;
  int idle_processes = 0, busy_processes = 0;
  for (auto _ : state) {
    // Starts the browser with a fast page; the second's pause lets it settle before the idle
    // figure is taken.
    if (!source.ReadProductPage(quick)) state.SkipWithError("the browser did not start");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    idle = TreePss(source.browser_pid(), &idle_processes);
    std::vector<std::thread> readers;
    // As many readers as the browser has tabs, each held up by the slow site API.
    for (int i = 0; i < kTabs; ++i) {
      readers.emplace_back([&] { (void)source.ReadProductPage(url); });
    }
    busy = 0;
    // Ten samples 200 ms apart take a little over 2 s, within the 3 s delay of the site API, so
    // the tabs should still be waiting. The largest sample is kept, with its own process count.
    for (int i = 0; i < 10; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      int processes = 0;
      const double now = TreePss(source.browser_pid(), &processes);
      if (now > busy) {
        busy = now;
        busy_processes = processes;
      }
    }
    // The threads must end before the next iteration and before `source` and `url`, which they use
    // by reference, go out of scope.
    for (std::thread& reader : readers) reader.join();
  }
  state.counters["browser_idle_MiB"] = idle / (1024 * 1024);
  // For example, 480 MiB busy against 300 MiB idle gives 180 / 3 = 60 MiB for each tab.
  state.counters["per_tab_MiB"] = (busy - idle) / kTabs / (1024 * 1024);
  state.counters["processes_idle"] = idle_processes;
  state.counters["processes_busy"] = busy_processes;
}
// The counters are the result here; the reported time is mostly sleeps and the site API's delay.
BENCHMARK(BM_BrowserMemoryPerTab)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
