// Whole scans of the harvest's four patterns over pages of 1 MB and 10 MB built to cost
// the most: a line of openings that never closes (for the SKU pattern, one opening after
// the other; for the patterns whose opening holds their closing, one opening and then a
// line that never closes), and a page made only of back-to-back matches. The cost per
// byte stays the same from 1 MB to 10 MB. Run:
//   build/<dir>/bench/text/text_bench
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/matcher.h"

namespace {

struct Page {
  std::string_view pattern;
  std::string_view lead;  // once, at the start of the page
  std::string_view unit;  // repeated up to the page's size
};

constexpr std::string_view kSku = R"p(<img src="(.*?)_50x50.jpg)p";
constexpr std::string_view kQuoted = R"p("(.*?)")p";
constexpr std::string_view kSrc = R"p(src="(.*?)")p";
constexpr std::string_view kItem = R"p(item\/(.*?)\/)p";

constexpr Page kNeverCloses[] = {
    {kSku, "", R"(<img src=")"},
    {kQuoted, "\"", "x"},
    {kSrc, R"(src=")", "src="},
    {kItem, "item/", "item"},
};
constexpr Page kBackToBack[] = {
    {kSku, "", R"(<img src="_50x50.jpg)"},
    {kQuoted, "", R"("")"},
    {kSrc, "", R"(src="")"},
    {kItem, "", "item//"},
};

std::string Build(const Page& page, std::size_t size) {
  std::string text(page.lead);
  while (text.size() + page.unit.size() <= size) text += page.unit;
  return text;
}

void Scan(benchmark::State& state, const Page& page) {
  const std::string subject = Build(page, static_cast<std::size_t>(state.range(0)));
  text::Matcher matcher;
  std::int64_t matches = 0;
  for (auto _ : state) {
    matcher.SetSubject(subject);
    matcher.SetPattern(page.pattern);
    matches = 0;
    while (matcher.NextMatch().value_or(false)) ++matches;
    benchmark::DoNotOptimize(matches);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(subject.size()));
  state.counters["matches"] = static_cast<double>(matches);
  state.counters["ns_per_byte"] = benchmark::Counter(
      static_cast<double>(subject.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

constexpr std::int64_t kMiB = 1 << 20;

#define VELMAR_SCAN(name, page)                             \
  void name(benchmark::State& state) { Scan(state, page); } \
  BENCHMARK(name)->Arg(kMiB)->Arg(10 * kMiB)->Unit(benchmark::kMillisecond)

VELMAR_SCAN(BM_SkuNeverCloses, kNeverCloses[0]);
VELMAR_SCAN(BM_QuotedNeverCloses, kNeverCloses[1]);
VELMAR_SCAN(BM_SrcNeverCloses, kNeverCloses[2]);
VELMAR_SCAN(BM_ItemNeverCloses, kNeverCloses[3]);
VELMAR_SCAN(BM_SkuBackToBack, kBackToBack[0]);
VELMAR_SCAN(BM_QuotedBackToBack, kBackToBack[1]);
VELMAR_SCAN(BM_SrcBackToBack, kBackToBack[2]);
VELMAR_SCAN(BM_ItemBackToBack, kBackToBack[3]);

}  // namespace

BENCHMARK_MAIN();
