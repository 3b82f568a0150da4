// harvest/run.h: a run, the harvest of every line of the job list as it stood when the
// user pressed Run. The caller's thread only loads the list and posts one job; the
// pool prepares the lines and harvests the products in parallel, reporting to the run's
// observers.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/run_log.h"
#include "base/system_path.h"
#include "browser/browser_page_source.h"
#include "harvest/browser_use.h"
#include "harvest/harvest_target.h"
#include "harvest/job_list.h"
#include "harvest/log_observer.h"
#include "harvest/picture_settings.h"
#include "harvest/product_repeat.h"
#include "harvest/retry_policy.h"
#include "harvest/run_events.h"
#include "harvest/run_state.h"
#include "imaging/caption_style.h"
#include "net/transfer_options.h"

namespace harvest {

class EventFanOut;

// The run token: holds the run's state for exactly as long as the run's job lives.
// Its end writes "Object Free" to the debug output and then calls `on_end`.
class RunToken {
 public:
  RunToken(RunState state, std::vector<std::shared_ptr<RunObserver>> observers,
           std::function<void()> on_end);
  ~RunToken();
  RunToken(const RunToken&) = delete;
  RunToken& operator=(const RunToken&) = delete;

  RunState& state() { return state_; }

 private:
  std::unique_ptr<EventFanOut> fan_out_;
  RunState state_;
  std::function<void()> on_end_;
};

// The run's job: reports the run's start, prepares the lines, then harvests every line,
// up to `jobs` products at a time with their pictures in flight, downloaded on the
// process's transfer loop and stamped on a queue with one thread per processor, and
// reports the run's end when the last one is done. With more than one connection as
// many products again fetch and read their pages meanwhile, each then waiting for a
// turn to start its pictures. On a pool thread.
void PrepareAndDispatch(RunState& run);

struct RunRequest {
  base::SystemPath job_list_path;  // normally DefaultJobListPath()
  // The job list's lines when the caller has loaded them already (to check the list
  // before it makes anything); the run then does not read job_list_path again.
  std::optional<UrlList> job_list;
  HarvestTarget target = HarvestTarget::kMain;
  base::SystemPath save_folder;  // ends in "/"
  std::string caption;           // normally CaptionText(); the legacy reading's caption
  // The current reading's caption; null: `caption` in imaging::DefaultCaptionStyle.
  std::shared_ptr<const imaging::CaptionStyle> caption_style;
  // How the current reading makes its pictures for a shop (picture_settings.h); the
  // legacy reading ignores it.
  PictureSettings pictures;
  Reading reading = Reading::kCurrent;
  int max_pictures = kDefaultMaxPictures;
  // A picture that would take a product's stored pictures past this many bytes is not
  // stored, and the product ends partial there.
  std::uint64_t max_product_bytes = kDefaultMaxProductBytes;
  // Picture downloads of one product in flight at once (1: one after the other, in page
  // order, each request after the previous download has ended); kLegacy reading always
  // uses 1.
  int connections = kDefaultConnections;
  // Products harvested at once; 0: DefaultJobs() (one per processor, at least 8).
  std::size_t jobs = 0;
  // Connections the run opens to one host at most (at least 1). A host that speaks
  // HTTP/2 gets one, which carries every transfer; an HTTP/1.1 host gets one per
  // transfer in flight, which is jobs x connections at most, up to this bound.
  int host_connections = kDefaultHostConnections;
  // Below this many free bytes on the save folder's file system the product in hand
  // ends failed and no further product starts.
  std::uint64_t min_free_bytes = kDefaultMinFreeBytes;
  // When not empty, only these job-list lines (1-based) are harvested, if they are
  // products: a second reading of the products a robot check held back.
  std::vector<std::size_t> only_lines;
  // The robot check's advice in the log: for velmar-harvest (its options) or for the
  // window (its commands).
  Advice advice = Advice::kCommandLine;
  // Further observers of the run's events, beside the run log; shared with the run.
  std::vector<std::shared_ptr<RunObserver>> observers;
  // When set and true, no further product or picture starts and transfers in progress
  // are abandoned; the run then ends as usual, its end event marked interrupted. Must
  // outlive the run (a process-wide flag).
  const std::atomic<bool>* stop = nullptr;
  // The current reading's transfers (product and description pages, pictures) start
  // from these: the cookies file, and for tests their routes and trusted authority. The
  // run adds the browser's agent and its stop flag. The legacy reading ignores them.
  net::TransferOptions transfer;
  // The current reading connects to picture hosts ahead of their pictures, so that the
  // first pictures find their connections and TLS sessions made: to `picture_hosts`
  // ("https://ae01.alicdn.com/") as the run starts, and to those a product page names
  // as soon as it is read. Each costs the host a HEAD request on each of the transfer
  // loop's download threads that has not spoken to it lately
  // (net::TransferLoop::WarmUp); none goes out in a dry run or to a host the run has
  // given up on, none is a picture request, and nothing goes wrong when a host cannot
  // be reached. The legacy reading never warms up.
  bool warm_up = true;
  std::vector<std::string> picture_hosts;
  // The spacing between product pages of one host (--wait); none: marketplace hosts
  // get kDefaultPageWait, other hosts none.
  std::optional<std::chrono::milliseconds> page_wait;
  // Which product pages the browser reads (current reading only). The engine's default
  // is none; velmar-harvest and the window choose kAuto unless told otherwise.
  BrowserUse browser_use = BrowserUse::kNever;
  // The browser's settings; the run adds its stop flag, the cookies file, the window
  // for kVisible (with a wait of at least kVisiblePageWait), and, when the transfers
  // have loopback routes (tests), a resolver that reaches 127.0.0.1 only.
  browser::BrowserOptions browser;
  // What the current reading does with products an earlier run recorded in their
  // folders; the legacy reading harvests everything, as it always did.
  RepeatRule repeat = RepeatRule::kSkipDone;
  // How the current reading retries a failed request (velmar-harvest's --retries); the
  // legacy reading makes each request once.
  RetryPolicy retry = RetriesOf(kDefaultRetries);
  // Today's reading only: the pages are fetched and read and every picture they would
  // store is reported (PictureDone::dry_run), but no picture is fetched and nothing is
  // written: no folder, record, lock, CSV or kept page, and no temporary is removed.
  bool dry_run = false;
};

// The Run command's engine half, on the caller's thread: loads the job list and takes
// the save folder's run lock (their failures are returned, the log left alone and
// nothing started: kBusy while another run harvests into the folder), clears the log,
// appends the preparing line (and, once, a line naming the caption's characters that no
// installed font can draw) and posts the run's job to the process-wide pool. Returns at
// once, with the run's item total. The log is written as an observer of the run's events.
// `on_end`, when given, runs on a pool thread once the run has ended; a run cut off by
// the end of the process never calls it.
base::Result<std::size_t> StartRun(const RunRequest& request,
                                   std::shared_ptr<base::RunLog> log,
                                   std::function<void()> on_end = {});

}  // namespace harvest
