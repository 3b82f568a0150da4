// velmar-harvest's command line: arbitrary argument vectors never break the parser,
// and whatever it accepts it accepts again, with the same meaning, when written back
// out in the canonical "--name value" form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "harvest/harvest_target.h"
#include "text/code_page.h"

namespace {

// Writes parsed arguments back as a command line. Switches and texts at their empty value are left
// out, so the second parse has to arrive at the same value by its default; the numbers other than
// jobs are always written.
std::vector<std::string> Canonical(const cli::Arguments& parsed) {
  std::vector<std::string> args;
  if (parsed.help) args.push_back("--help");
  if (parsed.legacy) args.push_back("--legacy");
  if (parsed.version) args.push_back("--version");
  args.insert(args.end(), {"--browser", std::string(harvest::BrowserUseName(parsed.browser))});
  if (!parsed.list.empty()) args.insert(args.end(), {"--list", parsed.list});
  if (!parsed.out.empty()) args.insert(args.end(), {"--out", parsed.out});
  if (!parsed.events.empty()) args.insert(args.end(), {"--events", parsed.events});
  if (!parsed.cookies.empty()) args.insert(args.end(), {"--cookies", parsed.cookies});
  // Tested by has_caption and not by emptiness, so an empty caption is still written, as
  // "--caption" and an empty argument, and stays distinct from no caption.
  if (parsed.has_caption) args.insert(args.end(), {"--caption", parsed.caption});
  args.insert(args.end(), {"--mode", harvest::ModeName(parsed.target)});
  args.insert(args.end(), {"--max-pictures", std::to_string(parsed.max_pictures)});
  args.insert(args.end(),
              {"--max-product-bytes", std::to_string(parsed.max_product_bytes)});
  args.insert(args.end(), {"--connections", std::to_string(parsed.connections)});
  // 0 jobs is left out, and the second parse must come to 0 by itself.
  if (parsed.jobs > 0) args.insert(args.end(), {"--jobs", std::to_string(parsed.jobs)});
  args.insert(args.end(),
              {"--host-connections", std::to_string(parsed.host_connections)});
  return args;
}

// Aborts so that the fuzzer records the input as a crash; unlike assert, it also works in builds
// that define NDEBUG.
void Require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // NUL bytes part the arguments, as they do in a real argv.
  std::vector<std::string> args(1);
  // The vector starts with one empty argument, so empty input tests a single empty argument. The
  // bytes "--jobs", NUL, "4" give two arguments, and a NUL at the end adds an empty one.
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  const base::Result<cli::Arguments> parsed = cli::ParseArguments(args);
  // Rejecting the input is a valid result, but the error must carry a text.
  if (!parsed) {
    Require(!parsed.error().detail.empty());
    return 0;
  }
  Require(parsed->max_pictures >= 1 && parsed->max_pictures <= 1'000'000);
  // The shift is done on a 64-bit value because 1 << 50 would overflow a 32-bit int.
  Require(parsed->max_product_bytes >= 1 &&
          parsed->max_product_bytes <= (std::uint64_t{1} << 50));
  Require(parsed->connections >= 1 && parsed->connections <= 64);
  Require(parsed->jobs >= 0 && parsed->jobs <= 1024);
  Require(parsed->host_connections >= 1 && parsed->host_connections <= 64);
  // A caption the parser took is UTF-8, kept as it came.
  if (parsed->has_caption) Require(text::IsUtf8(parsed->caption));
  const base::Result<cli::Arguments> again = cli::ParseArguments(Canonical(*parsed));
  Require(again.has_value());
  // An option that is compared here must also be written by Canonical. Otherwise the second parse
  // falls back to its default, and every input that sets another value aborts.
  Require(again->help == parsed->help && again->legacy == parsed->legacy &&
          again->list == parsed->list && again->out == parsed->out &&
          again->events == parsed->events && again->target == parsed->target &&
          again->max_pictures == parsed->max_pictures &&
          again->max_product_bytes == parsed->max_product_bytes &&
          again->connections == parsed->connections && again->jobs == parsed->jobs &&
          again->host_connections == parsed->host_connections &&
          again->cookies == parsed->cookies &&
          again->has_caption == parsed->has_caption &&
          again->browser == parsed->browser && again->version == parsed->version);
  return 0;
}
