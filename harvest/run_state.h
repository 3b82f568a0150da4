// harvest/run_state.h: what a run works with once it has started, shared by the run's
// job and each of its products. StartRun makes it from the request; tests of one
// product make their own.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/file_lock.h"
#include "base/system_path.h"
#include "harvest/blocked_hosts.h"
#include "harvest/browser_use.h"
#include "harvest/harvest_target.h"
#include "harvest/host_breaker.h"
#include "harvest/item_line.h"
#include "harvest/job_list.h"
#include "harvest/page_pacer.h"
#include "harvest/page_source.h"
#include "harvest/picture_settings.h"
#include "harvest/product_repeat.h"
#include "harvest/retry_policy.h"
#include "harvest/run_events.h"
#include "imaging/caption_style.h"
#include "net/transfer_options.h"

namespace net {
class TransferLoop;
}

namespace harvest {

class PictureTurns;
class RunCsv;
class StampQueue;

// Pictures one product may store at most, unless the run says otherwise.
inline constexpr int kDefaultMaxPictures = 10'000;
// Bytes of pictures one product may store at most, unless the run says otherwise.
inline constexpr std::uint64_t kDefaultMaxProductBytes = std::uint64_t{1} << 30;
// Picture downloads one product keeps in flight at once, unless the run says otherwise.
inline constexpr int kDefaultConnections = 4;
// Connections one host gets at most from the whole run, unless the run says otherwise.
inline constexpr int kDefaultHostConnections = 16;
// A run stops storing pictures when the save folder's file system has less room.
inline constexpr std::uint64_t kDefaultMinFreeBytes = std::uint64_t{512} << 20;

// What a run works with, fixed when it starts. Owned by the run token.
struct RunState {
  UrlList url_list;  // the job list as loaded; only read
  // One per line of url_list, made by the run's preparation (PrepareItems) before any
  // product starts; then only read.
  std::vector<ItemLine> items;
  // The lines of url_list that are products (TakeProductLines); only they are
  // harvested, each under its own line number.
  std::vector<std::size_t> products;
  std::size_t item_total = 0;  // the number of products right after loading
  HarvestTarget target = HarvestTarget::kMain;
  Reading reading = Reading::kCurrent;
  base::SystemPath save_folder;  // ends in "/"; item folders are made inside it
  std::string caption;           // stamped onto every picture by the legacy reading
  // The current reading's caption; never null once StartRun has made the state.
  std::shared_ptr<const imaging::CaptionStyle> caption_style;
  PictureSettings pictures;  // see RunRequest::pictures
  // What the product records' fingerprint digests (PictureRecipe; the legacy
  // reading: the caption). Empty: `caption`, as for a state made without StartRun.
  std::string picture_recipe;
  int max_pictures = kDefaultMaxPictures;
  std::uint64_t max_product_bytes = kDefaultMaxProductBytes;  // see RunRequest
  int connections = kDefaultConnections;           // see RunRequest::connections
  std::size_t jobs = 0;                            // see RunRequest::jobs
  int host_connections = kDefaultHostConnections;  // see RunRequest::host_connections
  bool warm_up = false;                            // see RunRequest::warm_up
  std::vector<std::string> picture_hosts;          // see RunRequest::warm_up
  // The run's picture downloads and stamping, set by PrepareAndDispatch for its loop.
  net::TransferLoop* loop = nullptr;
  StampQueue* stamps = nullptr;
  // The turns of the products whose pictures are in flight; null: no bound.
  PictureTurns* turns = nullptr;
  std::uint64_t min_free_bytes = kDefaultMinFreeBytes;
  // Set once the save folder's file system ran short of room: no product starts after.
  std::shared_ptr<std::atomic<bool>> out_of_room =
      std::make_shared<std::atomic<bool>>(false);
  // Every event of the run goes here; it passes them on to the run's observers. Set by
  // StartRun; lives as long as the state.
  RunObserver* observer = nullptr;
  const std::atomic<bool>* stop = nullptr;  // see RunRequest::stop
  net::TransferOptions transfer;            // see RunRequest::transfer
  // The hosts whose robot check this run has met (current reading); shared by the
  // run's items.
  std::shared_ptr<BlockedHosts> blocked_hosts = std::make_shared<BlockedHosts>();
  // The hosts that stopped answering this run's requests (current reading); shared by
  // the run's items and their pictures.
  std::shared_ptr<HostBreaker> host_breaker = std::make_shared<HostBreaker>();
  // Spaces the current reading's product pages; StartRun gives each run its own, which
  // reports its waits to the run's observers.
  std::shared_ptr<PagePacer> pacer = std::make_shared<PagePacer>(std::nullopt);
  // When product pages go through the browser (current reading only), and the run's one
  // browser, started on first need and ended with the run; null when the run uses none.
  BrowserUse browser_use = BrowserUse::kNever;
  std::shared_ptr<PageSource> browser;
  // Set once the run has reported that its browser cannot be used.
  std::shared_ptr<std::atomic<bool>> browser_reported =
      std::make_shared<std::atomic<bool>>(false);
  RepeatRule repeat = RepeatRule::kSkipDone;  // see RunRequest::repeat
  // The current reading's retries of pages, description pages and pictures; none by
  // default, as the legacy reading always has.
  RetryPolicy retry;
  bool dry_run = false;  // see RunRequest::dry_run
  // The run's CSV, written when its items are done; null for a run that keeps none.
  std::shared_ptr<RunCsv> csv;
  // The save folder's run lock (see save_folder_lock.h), let go when the run ends.
  std::shared_ptr<base::FileLock> folder_lock;

  // True once the run's stop flag is set.
  bool Stopped() const {
    return stop != nullptr && stop->load(std::memory_order_relaxed);
  }
};

}  // namespace harvest
