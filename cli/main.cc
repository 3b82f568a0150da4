// velmar-harvest: one run over the job list, from a terminal or a script, with the same
// engine, log texts and files as the window.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/system_path.h"
#include "base/version.h"
#include "browser/browser_page_source.h"
#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/event_file.h"
#include "cli/event_stream.h"
#include "cli/interrupt.h"
#include "cli/job_list_input.h"
#include "cli/listing_file.h"
#include "cli/progress_log.h"
#include "cli/proxy_environment.h"
#include "cli/request_log.h"
#include "cli/run_report.h"
#include "cli/stream_run_log.h"
#include "harvest/defaults.h"
#include "harvest/failure_cause.h"
#include "harvest/job_list.h"
#include "harvest/run.h"
#include "harvest/run_preflight.h"
#include "harvest/settings.h"
#include "harvest/worker_pool.h"
#include "net/loaded_cookies.h"
#include "text/code_page.h"

namespace {

constexpr char kHelp[] =
    "  --list FILE        job list, one product address per line; -: standard input\n"
    "                     (default: product addresses given as arguments, else the\n"
    "                     window's, ~/.local/share/velmar/data/web.txt when installed,\n"
    "                     data/web.txt beside the program in a build)\n"
    "  --mode MODE        main: main and SKU pictures (default), desc: description"
    " pictures, all: both\n"
    "                     and the product's video, video: the video alone (as\n"
    "                     [D]VIDEO_001.mp4; --legacy never fetches one)\n"
    "  --out DIR          folder that receives one folder per product (default:\n"
    "                     ~/Pictures/Velmar/ when installed, images/ beside the\n"
    "                     program in a build)\n"
    "  --caption TEXT     caption stamped onto every picture (default: the window's,\n"
    "                     from --settings or ~/.config/velmar/velmar.conf; empty: none)\n"
    "  --caption-colour RGB  its colour, #rrggbb (default #ff0000)\n"
    "  --caption-position WHERE  middle (default), top or bottom\n"
    "  --caption-opacity PERCENT  1 to 100 (default 100)\n"
    "  --caption-size PERCENT  25 to 400 of the automatic size (default 100), which\n"
    "                     follows the picture and keeps the caption inside it\n"
    "  --logo FILE        a PNG shown left of the caption (empty: none)\n"
    "  --preset SHOP      pictures as a shop takes them: original (default: as they\n"
    "                     come), shopee (Shopee, Lazada: 1200x1200, 2M, 8 main\n"
    "                     pictures), ozon (Ozon, Wildberries: 900x1200), amazon\n"
    "                     (2000x2000), mercadolibre (1200x1200, 10M); every shop\n"
    "                     leaves the main pictures without caption; the options\n"
    "                     below go over it\n"
    "  --caption-on KINDS the kinds that carry the caption and logo: main, sku, desc,\n"
    "                     comma-separated, or none (default: all three)\n"
    "  --fit WxH          scale the pictures to fit inside W x H, never enlarged,\n"
    "                     and pad them to exactly W x H (default: none)\n"
    "  --fit-on KINDS     the kinds --fit applies to (default: main,sku)\n"
    "  --desc-max-width N scale description pictures down to at most N wide\n"
    "  --pad-colour RGB   the padding's colour, #rrggbb (default #ffffff)\n"
    "  --max-file-size N  lower the JPEG quality step by step, down to 60, until a\n"
    "                     picture has at most N bytes (K, M: KiB, MiB)\n"
    "  --max-main N       keep only the first N main pictures (default 0: all)\n"
    "  --max-sku N        keep only the first N SKU pictures\n"
    "  --max-desc N       keep only the first N description pictures\n"
    "  --names SCHEME     file names: design: [A]Main_001.jpg ... (default); ozon:\n"
    "                     <id>.jpg <id>_1.jpg ...; shopee: <id>_01.jpg ... (main\n"
    "                     pictures, then SKU pictures)\n"
    "  --name-sku-by-value\n"
    "                     SKU pictures named after their value too:\n"
    "                     [B]SKU_001_红色.jpg\n"
    "  --listing FORMAT FILE\n"
    "                     also write the products as shopify's or woocommerce's\n"
    "                     product import CSV to FILE (the platform fetches every\n"
    "                     picture from a public address)\n"
    "  --image-base-url URL\n"
    "                     where the save folder will be uploaded: the listing's\n"
    "                     pictures are URL/<id>/<file> (default: the marketplace's own\n"
    "                     addresses, only for pictures without a caption or shape)\n"
    "  --settings FILE    the window's settings file to start from; the options\n"
    "                     above go over it (--legacy stamps the built-in caption)\n"
    "  --events FILE      write the run's events to FILE as JSON Lines; -: standard\n"
    "                     output, the log then going to standard error\n"
    "  --legacy           the classic reading: pre-2019 product pages over plain http,"
    " with the\n"
    "                     classic requests, addresses and picture handling\n"
    "  --max-pictures N   store at most N pictures per product (default 10000)\n"
    "  --max-product-bytes N\n"
    "                     store at most N bytes of pictures per product (default 1G;\n"
    "                     K, M and G: KiB, MiB and GiB)\n"
    "  --wait SECONDS     at least this long between product pages of one host"
    " (default 3 s\n"
    "                     for the marketplace's hosts, none for others; 0: no wait)\n"
    "  --cookies FILE     send the cookies of a Netscape cookies.txt, exported from a\n"
    "                     browser that has passed the marketplace's robot check\n"
    "  --connections K    picture downloads of one product at once (default 4; 1: one\n"
    "                     after the other; --legacy always uses 1)\n"
    "  --jobs N           products harvested at once (default: one per processor,\n"
    "                     at least 8)\n"
    "  --host-connections N\n"
    "                     connections to one host at most (default 16; a host that\n"
    "                     speaks HTTP/2 gets one, which carries every transfer)\n"
    "  --no-warm-up       connect to no picture host before its first picture (by\n"
    "                     default a page's picture hosts get a HEAD request as soon\n"
    "                     as it is read, so that its pictures find the connection\n"
    "                     made)\n"
    "  --browser USE      auto: read a product page through Chromium when the plain\n"
    "                     fetch gives today's client-rendered page or a robot check\n"
    "                     (default); never; always; visible: in a window, so that a\n"
    "                     robot check can be passed by hand\n"
    "  --again            harvest every product again (default: a product an earlier\n"
    "                     run harvested whole, with this mode and caption, is skipped\n"
    "                     without a request, and pictures already stored are kept)\n"
    "  --only-failed      run only the products whose record in their folder is\n"
    "                     missing or does not say harvested\n"
    "  --retries N        make a failed request again up to N times (default 3; 0:\n"
    "                     never) when the failure may pass: no connection, a reset,\n"
    "                     a time-out, HTTP 408, 429 or 5xx; waits 1, 2, 4 s or what\n"
    "                     the server's Retry-After asks (up to 60 s); --legacy never\n"
    "  --wait-for-folder  when another run is harvesting into the same folder, wait\n"
    "                     for it to end (default: refuse to start, exit code 1)\n"
    "  --quiet, -q        only the products not harvested and the summary\n"
    "  --verbose, -v      one line per request on standard error\n"
    "  --dry-run          read the pages and list the pictures that would be stored;\n"
    "                     fetch no picture and write nothing\n"
    "  --proxy URL        send every request through this proxy (http://host:port,\n"
    "                     socks5://host:port), over http_proxy and https_proxy\n"
    "  --version          print the version, and which browser was found, and exit\n"
    "  --help             print this help and exit\n"
    "exit codes: 0 every product harvested, 1 the job list cannot be read, the save\n"
    "folder cannot be made, another run is harvesting into it or not every event could\n"
    "be written, 2 bad arguments, 3 some product or picture was not harvested, 130\n"
    "interrupted\n";

// A path given on the command line (UTF-8) in the engine's form.
std::string ArgumentPath(const std::string& utf8) {
  return base::SystemPath::FromUtf8(utf8).native();
}

// Whether the listed pictures are the marketplace's own: no caption or logo on the main
// and SKU pictures, no shape and no file-size cap.
bool ListedAsTheyCame(const harvest::CaptionSettings& caption,
                      const harvest::PictureSettings& pictures) {
  const bool captioned = !caption.text.empty() || !caption.logo.empty();
  const bool on_listed = harvest::CaptionOn(pictures, harvest::PictureKind::kMain) ||
                         harvest::CaptionOn(pictures, harvest::PictureKind::kSku);
  return !(captioned && on_listed) && pictures.fit_width == 0 &&
         pictures.max_file_bytes == 0;
}

int Fail(int code, const std::string& message) {
  std::cerr << "velmar-harvest: " << message << "\n";
  return code;
}

// Waits for the event stream to be written out; says on stderr why when some event
// was not, and gives false then.
bool EventsWritten(cli::EventStream* events, std::chrono::milliseconds patience) {
  if (events == nullptr) return true;
  const base::Result<void> finished = events->Finish(patience);
  if (finished) return true;
  std::cerr << "velmar-harvest: not every event was written: " << finished.error().detail
            << "\n";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  cli::CatchInterrupts();
  harvest::WorkerPool::Instance();
  cli::PrepareConsole();
  base::Result<cli::Arguments> args =
      cli::ParseArguments(cli::CommandLineArguments(argc, argv));
  if (!args) {
    std::cerr << "velmar-harvest: " << args.error().detail << "\n" << cli::kUsage << "\n";
    return cli::kExitBadArguments;
  }
  if (args->version) {
    std::cout << base::VersionLine("velmar-harvest") << "\n"
              << browser::BrowserFoundLine() << "\n";
    return 0;
  }
  if (args->help) {
    std::cout << cli::kUsage << "\n" << kHelp;
    return 0;
  }

  harvest::RunRequest request;
  request.job_list_path = base::SystemPath::FromNative(cli::FullPath(
      args->list.empty() ? harvest::DefaultJobListPath() : ArgumentPath(args->list)));
  request.target = args->target;
  std::string save_folder =
      args->out.empty() ? harvest::DefaultSaveFolder() : ArgumentPath(args->out);
  if (!save_folder.ends_with('/')) save_folder += '/';
  request.save_folder = base::SystemPath::FromNative(std::move(save_folder));
  request.caption = args->has_caption ? args->caption : harvest::CaptionText();
  harvest::Preflight preflight;
  if (!args->legacy) {
    base::Result<harvest::CaptionSettings> settings = cli::CaptionSettingsFor(*args);
    if (!settings) return Fail(cli::kExitCannotStart, settings.error().detail);
    preflight.caption = std::move(*settings);
    base::Result<harvest::PictureSettings> pictures = cli::PictureSettingsFor(*args);
    if (!pictures) return Fail(cli::kExitCannotStart, pictures.error().detail);
    request.pictures = *pictures;
    if (args->listing && args->image_base_url.empty() &&
        !ListedAsTheyCame(*preflight.caption, request.pictures)) {
      return Fail(cli::kExitBadArguments,
                  "--listing without --image-base-url names the marketplace's own "
                  "pictures, which are not the ones a caption or a shape makes: give "
                  "--image-base-url (where you upload the save folder), or --caption \"\" "
                  "without --fit or a shop preset");
    }
  }
  request.reading = args->legacy ? harvest::Reading::kLegacy : harvest::Reading::kCurrent;
  request.max_pictures = args->max_pictures;
  request.max_product_bytes = args->max_product_bytes;
  request.browser_use = args->browser;
  request.page_wait = args->wait;
  request.connections = args->connections;
  request.jobs = static_cast<std::size_t>(args->jobs);
  request.host_connections = args->host_connections;
  request.stop = &cli::StopRequested();
  request.repeat = args->repeat;
  request.retry = harvest::RetriesOf(args->retries);
  request.dry_run = args->dry_run;
  request.warm_up = args->warm_up;
  if (!args->proxy.empty()) cli::UseProxy(args->proxy);

  // Nothing is made before the job list is known to be readable.
  preflight.read_job_list = [&] {
    return cli::ReadJobList(*args, request.job_list_path.native(), std::cin);
  };
  if (!args->cookies.empty()) preflight.cookies_file = ArgumentPath(args->cookies);
  preflight.make_folder = !args->dry_run;
  if (std::expected<void, harvest::PreflightFailure> ready =
          harvest::PreflightRun(preflight, request);
      !ready) {
    const std::string& detail = ready.error().error.detail;
    switch (ready.error().step) {
      case harvest::PreflightStep::kJobList:
        return Fail(cli::kExitCannotStart, detail);
      case harvest::PreflightStep::kCaption:
        return Fail(cli::kExitCannotStart, "cannot read the logo " + detail);
      case harvest::PreflightStep::kCookies:
        return Fail(cli::kExitCannotStart, "cannot read the cookies file: " + detail);
      case harvest::PreflightStep::kSaveFolder:
        return Fail(cli::kExitCannotStart,
                    "cannot make the save folder: " + detail +
                        harvest::CommandLineCause(ready.error().error.cause));
    }
  }
  if (const std::shared_ptr<const net::LoadedCookies>& cookies =
          request.transfer.cookies) {
    if (cookies->all().empty()) {
      std::cerr << "velmar-harvest: warning: " << args->cookies
                << " holds no unexpired cookie of the Netscape cookies.txt format\n";
    }
    const std::size_t not_utf8 = std::count_if(
        cookies->all().begin(), cookies->all().end(),
        [](const net::FileCookie& cookie) { return !net::IsUtf8Cookie(cookie); });
    if (not_utf8 > 0 && args->browser != harvest::BrowserUse::kNever) {
      std::cerr << "velmar-harvest: warning: the browser goes without " << not_utf8
                << " cookies of " << args->cookies << " that are not UTF-8 text\n";
    }
  }
  // "--events -": the events take standard output, and the log moves to stderr.
  const bool events_to_stdout = args->events == "-";
  std::shared_ptr<cli::EventStream> events;
  if (!args->events.empty()) {
    base::Result<std::unique_ptr<cli::EventFile>> file =
        events_to_stdout ? cli::OpenStandardOutputEvents()
                         : cli::OpenEventFile(ArgumentPath(args->events));
    if (!file) return Fail(cli::kExitCannotStart, file.error().detail);
    events = std::make_shared<cli::EventStream>(std::move(*file));
  }

  // The progress line shares the terminal with the log only when both are on one: a
  // log piped elsewhere (through tee to the same terminal, say) would cut into it.
  const bool draw_progress = cli::OutputIsTerminal() && !args->quiet;
  // -q: a stream without a buffer takes the log and writes nothing.
  std::ostream no_log(nullptr);
  std::ostream& log_stream = args->quiet        ? no_log
                             : events_to_stdout ? std::cerr
                                                : std::cout;
  auto stdout_log = std::make_shared<cli::StreamRunLog>(
      log_stream,
      args->legacy ? cli::StreamRunLog::Converter(text::AnsiToUtf8) : nullptr);
  auto progress =
      std::make_shared<cli::ProgressLog>(*stdout_log, draw_progress ? &std::cerr : nullptr);
  auto report = std::make_shared<cli::RunReport>();
  request.observers = {progress, report};
  if (events) request.observers.push_back(events);
  if (args->verbose)
    request.observers.push_back(std::make_shared<cli::RequestLog>(std::cerr));
  std::shared_ptr<cli::ListingFile> listing;
  if (args->listing) {
    listing = std::make_shared<cli::ListingFile>(*args->listing,
                                                 ArgumentPath(args->listing_file),
                                                 request.save_folder, args->image_base_url);
    request.observers.push_back(listing);
  }
  if (args->dry_run) {
    // Through the log's own writer, so that its lines and the log's stay whole and the
    // progress line is wiped before each; -q silences the log but not this list.
    std::shared_ptr<base::RunLog> list_out = progress;
    if (args->quiet)
      list_out = std::make_shared<cli::StreamRunLog>(
          events_to_stdout ? std::cerr : std::cout, nullptr);
    request.observers.push_back(std::make_shared<cli::DryRunList>(list_out));
  }

  // Shared with the callback: main may return while set_value is still running on the
  // pool thread, so the promise must not live in main's frame.
  auto ended = std::make_shared<std::promise<void>>();
  std::future<void> end = ended->get_future();
  cli::RunStarted();
  if (cli::StopRequested()) return cli::kExitInterrupted;
  base::Result<std::size_t> started =
      harvest::StartRun(request, progress, [ended] { ended->set_value(); });
  using namespace std::chrono_literals;
  for (bool told = false; !started && started.error().code == base::ErrorCode::kBusy &&
                          args->wait_for_folder && !cli::StopRequested();) {
    if (!told) std::cerr << "velmar-harvest: " << started.error().detail << "; waiting\n";
    told = true;
    std::this_thread::sleep_for(500ms);
    started = harvest::StartRun(request, progress, [ended] { ended->set_value(); });
  }
  if (!started && cli::StopRequested()) return cli::kExitInterrupted;
  if (!started && started.error().code == base::ErrorCode::kBusy) {
    return Fail(
        cli::kExitCannotStart,
        started.error().detail +
            "; run again when it has ended, or give --wait-for-folder to wait for it");
  }
  if (!started) return Fail(cli::kExitCannotStart, started.error().detail);

  while (end.wait_for(100ms) != std::future_status::ready && !cli::StopRequested()) {
  }
  if (cli::StopRequested()) {
    // Transfers stop at their next progress check; a page fetch that does not answer
    // is not waited for long.
    const bool run_ended = end.wait_for(5s) == std::future_status::ready;
    progress->Finish();
    if (run_ended) {
      report->Write(std::cerr);
      (void)EventsWritten(events.get(), std::chrono::seconds(1));
    }
    std::cerr << "interrupted: " << report->ProductsHarvested() << " of "
              << report->Total() << " products harvested\n"
              << std::flush;
    std::cout << std::flush;
    if (!run_ended) std::_Exit(cli::kExitInterrupted);
    return cli::kExitInterrupted;
  }
  progress->Finish();
  report->Write(std::cerr);
  if (listing) {
    const base::Result<std::size_t> listed = listing->Write();
    if (!listed)
      return Fail(cli::kExitCannotStart,
                  "cannot write the listing: " + listed.error().detail);
    std::cerr << "listing: " << args->listing_file << " (" << *listed << " products)\n";
  }
  if (!EventsWritten(events.get(), cli::kEventPatience))
    return cli::kExitEventsNotWritten;
  return report->ExitCode();
}
