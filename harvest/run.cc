#include "harvest/run.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/debug_output.h"
#include "base/processor_count.h"
#include "harvest/default_jobs.h"
#include "harvest/event_fan_out.h"
#include "harvest/harvest_item.h"
#include "harvest/log_observer.h"
#include "harvest/page_pacer.h"
#include "harvest/parallel_for.h"
#include "harvest/picture_turns.h"
#include "harvest/prepare_items.h"
#include "harvest/product_queue.h"
#include "harvest/product_record.h"
#include "harvest/run_csv.h"
#include "harvest/save_folder_lock.h"
#include "harvest/stale_temporaries.h"
#include "harvest/stamp_queue.h"
#include "harvest/texts.h"
#include "harvest/worker_pool.h"
#include "imaging/caption_font.h"
#include "imaging/caption_style.h"
#include "imaging/stamp_caption.h"
#include "net/transfer_loop.h"

namespace harvest {

RunToken::RunToken(RunState state, std::vector<std::shared_ptr<RunObserver>> observers,
                   std::function<void()> on_end)
    : fan_out_(std::make_unique<EventFanOut>(std::move(observers))),
      state_(std::move(state)),
      on_end_(std::move(on_end)) {
  state_.observer = fan_out_.get();
}

RunToken::~RunToken() {
  base::DebugOutput("Object Free");
  if (on_end_) on_end_();
}

void PrepareAndDispatch(RunState& run) {
  run.observer->OnRunStart(RunStarted{.total = run.item_total});
  run.items = PrepareItems(run.url_list, run.save_folder, run.target, run.reading);
  if (run.reading == Reading::kCurrent) MarkSameProducts(run.items, run.products);
  if (run.csv) run.csv->SetItems(run.items);
  if (!run.dry_run) RemoveStaleTemporaries(run.save_folder);
  {
    // Stamping is the run's processor work: one thread per processor, and a queue no
    // longer than that, so that the files waiting to be stamped stay few.
    const std::size_t processors = base::ProcessorCount();
    StampQueue stamps(processors, processors);
    run.stamps = &stamps;
    if (!run.loop) run.loop = &net::TransferLoop::Shared();
    const std::size_t jobs = run.jobs > 0 ? run.jobs : DefaultJobs();
    const std::size_t in_flight =
        jobs * static_cast<std::size_t>(std::max(1, run.connections));
    run.loop->SetHostConnections(static_cast<long>(std::min(
        in_flight, static_cast<std::size_t>(std::max(1, run.host_connections)))));
    if (!run.dry_run) {
      for (const std::string& host : run.picture_hosts) {
        run.observer->OnRequest(RequestMade{.what = "warm-up", .address = host});
        run.loop->WarmUp(host, run.transfer);
      }
    }
    // The products after those in hand fetch their pages while the pictures in hand
    // are on the network. With one connection the requests keep the order of one
    // product after the other.
    // Today's reading starts the products and gives their turns host by host, so
    // that a host that does not answer holds no product on another; the legacy one
    // keeps its single order.
    std::vector<std::size_t> lines;
    std::vector<std::string> hosts;
    lines.reserve(run.products.size());
    hosts.reserve(run.products.size());
    for (const std::size_t index : run.products) {
      lines.push_back(index + 1);
      hosts.push_back(run.reading == Reading::kCurrent
                          ? HostAndPortOfUrl(run.items.at(index).address.value_or(""))
                          : std::string());
    }
    PictureTurns turns(lines, jobs, run.stop, hosts);
    const std::size_t ahead = run.connections > 1 ? jobs : 0;
    const std::size_t workers = jobs + ahead;
    ProductQueue queue(hosts, (workers + 1) / 2);
    run.turns = &turns;
    ParallelFor(
        WorkerPool::Instance(), 0, static_cast<std::ptrdiff_t>(run.products.size()) - 1,
        [&run, &queue](std::ptrdiff_t) {
          const std::size_t place = queue.Next();
          HarvestItem(run, run.products.at(place));
          queue.Done(place);
        },
        workers);
    run.turns = nullptr;
    run.stamps = nullptr;
  }
  // The browser ends with the run, and the folder is free, before its end is reported.
  if (run.browser) run.browser->Shutdown();
  RunEnded end;
  end.interrupted = run.stop != nullptr && run.stop->load();
  end.dry_run = run.dry_run;
  if (run.csv) {
    if (base::Result<base::SystemPath> written = run.csv->Write())
      end.csv_file = std::move(*written);
  }
  run.folder_lock.reset();
  run.observer->OnRunEnd(end);
}

namespace {

// Each character no font draws is named by its code point: the log could show it, but
// the reason it is named is that nothing on the screen can.
std::string MissingText(const std::u32string& missing) {
  std::string out;
  for (const char32_t code_point : missing) {
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(code_point));
    if (!out.empty()) out += ' ';
    out += code;
  }
  return out;
}

}  // namespace

base::Result<std::size_t> StartRun(const RunRequest& request,
                                   std::shared_ptr<base::RunLog> log,
                                   std::function<void()> on_end) {
  base::Result<UrlList> list =
      request.job_list ? *request.job_list
                       : LoadJobList(request.job_list_path.native(), request.reading);
  if (!list) return std::unexpected(list.error());
  const bool dry_run = request.dry_run && request.reading == Reading::kCurrent;
  base::Result<std::shared_ptr<base::FileLock>> folder_lock =
      dry_run ? std::shared_ptr<base::FileLock>() : LockSaveFolder(request.save_folder);
  if (!folder_lock) return std::unexpected(folder_lock.error());
  log->ClearLog();
  const Texts& texts = request.reading == Reading::kLegacy ? GbkTexts() : UserTexts();
  log->AppendLog(texts.preparing);
  // Without a font every picture would be stored unstamped in silence (StampCaption
  // reports nothing); the user hears of it once per run, not once per picture.
  std::shared_ptr<const imaging::CaptionStyle> style = request.caption_style;
  if (!style) {
    style = std::make_shared<const imaging::CaptionStyle>(
        imaging::DefaultCaptionStyle(request.caption));
  }
  const bool legacy = request.reading == Reading::kLegacy;
  const bool has_text =
      legacy ? !request.caption.empty() : imaging::DrawsSomething(*style);
  if (has_text && !imaging::CaptionFontMetrics(imaging::CaptionEmHeight()).has_value()) {
    log->AppendLog(texts.no_caption_font);
  } else if (!legacy && !style->text.empty()) {
    if (base::Result<std::u32string> missing = imaging::MissingCharacters(style->text);
        missing && !missing->empty()) {
      log->AppendLog(texts.missing_glyphs_intro + MissingText(*missing) +
                     texts.missing_glyphs_outro);
    }
  }

  RunState state;
  state.products = TakeProductLines(*list, request.reading);
  if (!request.only_lines.empty()) {
    std::erase_if(state.products, [&request](std::size_t index) {
      return std::find(request.only_lines.begin(), request.only_lines.end(), index + 1) ==
             request.only_lines.end();
    });
  }
  state.item_total = state.products.size();
  state.url_list = std::move(*list);
  state.target = request.target;
  state.reading = request.reading;
  state.save_folder = request.save_folder;
  state.caption = request.caption;
  state.caption_style = std::move(style);
  state.pictures = request.pictures;
  state.picture_recipe =
      legacy ? request.caption
             : PictureRecipe(request.caption, *state.caption_style, request.pictures);
  state.max_pictures = request.max_pictures;
  state.max_product_bytes = request.max_product_bytes;
  state.connections = request.reading == Reading::kLegacy ? 1 : request.connections;
  state.jobs = request.jobs;
  state.host_connections = request.host_connections;
  state.warm_up = request.reading == Reading::kCurrent && request.warm_up;
  if (state.warm_up) state.picture_hosts = request.picture_hosts;
  state.min_free_bytes = request.min_free_bytes;
  state.stop = request.stop;
  state.transfer = request.transfer;
  state.repeat = request.repeat;
  state.folder_lock = std::move(*folder_lock);
  state.dry_run = dry_run;
  if (request.reading == Reading::kCurrent) state.retry = request.retry;
  if (request.reading == Reading::kCurrent && request.browser_use != BrowserUse::kNever) {
    browser::BrowserOptions options = request.browser;
    options.stop = request.stop;
    options.cookies = request.transfer.cookies;
    if (request.browser_use == BrowserUse::kVisible) {
      options.visible = true;
      options.page_wait = std::max(options.page_wait, kVisiblePageWait);
    }
    // Tests route real host names to their servers; the browser cannot follow those
    // routes, so it reaches nothing but 127.0.0.1 and never looks a name up.
    if (!request.transfer.loopback_routes.empty()) {
      options.extra_args.push_back("--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1");
    }
    state.browser_use = request.browser_use;
    state.browser = MakeBrowserPageSource(std::move(options));
  }
  std::vector<std::shared_ptr<RunObserver>> observers{
      std::make_shared<LogObserver>(std::move(log), request.reading, request.advice)};
  // Today's reading keeps a CSV of each run for the seller; the legacy one writes only
  // what it always wrote.
  if (request.reading == Reading::kCurrent && !dry_run) {
    std::string stamp = RecordTimeNow();  // "2026-12-19T16:13:36Z"
    std::erase_if(stamp, [](char c) { return c == ':' || c == '-'; });
    state.csv =
        std::make_shared<RunCsv>(state.url_list, state.products, state.save_folder, stamp,
                                 std::string(PresetName(state.pictures.preset)));
    observers.push_back(state.csv);
  }
  observers.insert(observers.end(), request.observers.begin(), request.observers.end());
  const std::size_t item_total = state.item_total;
  auto token = std::make_shared<RunToken>(std::move(state), std::move(observers),
                                          std::move(on_end));
  RunToken* run = token.get();
  RunObserver* observer = run->state().observer;
  run->state().pacer = std::make_shared<PagePacer>(
      request.page_wait,
      [observer](const PaceState& state) {
        observer->OnPageWait(PageWait{
            .held_back = state.held_back,
            .host = state.host,
            .wait_ms = static_cast<int>(state.wait.count())});
      },
      request.stop);
  // The pool holds the token until the job has ended, so the state outlives the job.
  WorkerPool::Instance().PostJob([run] { PrepareAndDispatch(run->state()); },
                                 std::move(token));
  return item_total;
}

}  // namespace harvest
