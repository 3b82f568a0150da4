// Reading the saved marketplace pages: what the current reading costs per product page
// (the dispatcher with every check it makes before the reader that matches), against
// the legacy reading of the same bytes, which finds nothing in them. Run:
//   build/<dir>/bench/pages/pages_bench --benchmark_repetitions=5
//       --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "base/read_file.h"
#include "harvest/read_page.h"

namespace {

const char* const kPages[] = {
    "modern-2021-en-magnetic-cable-32953067218-rawdump.html",
    "component-2023-ja-fragment-runparams-script.txt",
    "csr-2024-es-gan-charger-1005006180026951-raw-bs4.html",
    "block-2025-punish-recaptcha-item-1005008204179129.html",
};

std::string Page(int index) {
  return base::ReadFile(std::string(VELMAR_PAGES_DIR) + "/" + kPages[index], 1ull << 30)
      .value_or("");
}

void BM_CurrentReading(benchmark::State& state) {
  const std::string page = Page(static_cast<int>(state.range(0)));
  state.SetLabel(kPages[state.range(0)]);
  for (auto _ : state) {
    harvest::PageReading read = harvest::ReadPage(page, harvest::Reading::kCurrent, "");
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<long long>(state.iterations() * page.size()));
}
BENCHMARK(BM_CurrentReading)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_LegacyReading(benchmark::State& state) {
  const std::string page = Page(static_cast<int>(state.range(0)));
  state.SetLabel(kPages[state.range(0)]);
  for (auto _ : state) {
    harvest::PageReading read = harvest::ReadPage(page, harvest::Reading::kLegacy);
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<long long>(state.iterations() * page.size()));
}
BENCHMARK(BM_LegacyReading)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
