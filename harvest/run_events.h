// harvest/run_events.h: what a run reports, as typed events. The text log, the window's
// pane, the command line's progress line and its JSON event stream are observers of these
// events; nothing reads the log text back.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/cause.h"
#include "base/system_path.h"
#include "harvest/harvest_target.h"
#include "harvest/product_page.h"

namespace harvest {

// kVideo: the product's video, which is stored as it came (never stamped).
enum class PictureKind { kSku, kMain, kDesc, kVideo };

// "sku", "main", "desc", "video", and back; none for any other text.
std::string_view KindName(PictureKind kind);
std::optional<PictureKind> KindFromName(std::string_view name);

// How a stored picture's file was made.
enum class PictureWay {
  kAsItCame,      // the downloaded bytes themselves (nothing to draw, or legacy)
  kCoefficients,  // the JPEG's own coefficients, the caption written into them
  kReencoded,     // decoded, drawn on and encoded again
};

// "as-it-came", "coefficients", "re-encoded".
std::string_view WayName(PictureWay way);

enum class ItemOutcome {
  kHarvested,     // the page was read and every picture it names was stored (0 included)
  kPartial,       // the page was read, some pictures failed
  kInvalid,       // the line gives no address or item id
  kFailed,        // the page could not be fetched or read
  kBlocked,       // the marketplace answered with its robot check
  kNotFound,      // the marketplace's page for a product that does not exist
  kUnrecognised,  // a page that no reader can read
  kSkipped,       // an earlier run harvested it and its pictures are there: no request
};

// "harvested", "partial", "invalid", "failed", "blocked", "not-found", "unrecognised",
// "skipped".
std::string_view OutcomeName(ItemOutcome outcome);

// Texts in events are UTF-8, as every text the engine holds; paths are
// base::SystemPath, shown through ToUtf8.
// `line` is the 1-based line of the job list.
struct RunStarted {
  std::size_t total = 0;
};

struct ItemStarted {
  std::size_t line = 0;
  std::string address;  // field 0 of the line; empty when it has none
  std::string item_id;  // empty when the line gives none
};

// Both pages of an item have been fetched and read; its pictures follow.
struct ItemRead {
  std::size_t line = 0;
  std::string sequence;  // the line's sequence-number field as written in it
  std::string item_id;
  PageFormat format = PageFormat::kLegacy;
};

struct PictureDone {
  std::size_t line = 0;
  PictureKind kind = PictureKind::kMain;
  int number = 0;  // 1-based position in its kind's list
  std::string address;    // as the page named it
  base::SystemPath file;  // the picture's path
  bool stored = false;
  PictureWay way = PictureWay::kReencoded;  // how, when stored
  std::string error;                        // why not, when not stored
  base::CauseCode cause_code = {};  // the cause of `error`, for words and files
  // Listed by a dry run: neither fetched nor stored, and counted neither way. `kept`:
  // an earlier run stored it whole, so a run keeps it without a request; otherwise a
  // run would fetch it.
  bool dry_run = false;
  bool kept = false;
  // What the current reading noted of a stored picture: its size as shown before
  // shaping (0 when not known), and whether it is smaller than the run's shop takes
  // well, larger than the file-size cap even at the lowest quality, or carries a
  // shortened caption.
  int width = 0, height = 0;
  bool low_resolution = false;
  bool over_file_size = false;
  bool caption_shortened = false;
  // A video left out, not failed: an HLS stream only, or a download that is no MP4;
  // `error` says why. Not stored, and counted neither way.
  bool skipped = false;
  // The current reading's: the earlier file of this product that holds the same
  // picture (the same address, stamped alike). This one is then made as a copy of that
  // file, without a request of its own, and fails as that one did, or as a store does.
  // Empty for a picture fetched.
  base::SystemPath copy_of = {};
};

// A SKU value of the product and the file its picture went to.
struct VariantFile {
  std::string property;  // UTF-8, as the page names it ("颜色")
  std::string value;     // UTF-8, as the page names it ("红色")
  std::string picture;   // the picture's address
  // The file's name inside the product's folder; empty when it was not stored.
  std::string file;
  bool operator==(const VariantFile&) const = default;
};

// The name of the file `picture` goes to inside its product's folder, to be shown.
std::string FileNameOf(const PictureDone& picture);
// The same of a picture's path.
std::string FileNameOf(const base::SystemPath& file);

struct ItemEnded {
  std::size_t line = 0;
  std::string sequence;  // the line's sequence-number field; empty when it has none
  std::string item_id;
  ItemOutcome outcome = ItemOutcome::kHarvested;
  std::optional<PageFormat> format;  // none when no page was read
  int sku = 0, main = 0, desc = 0;   // pictures stored, per kind
  int video = 0;                     // videos stored
  int failed = 0;                    // pictures not stored
  // The file names (inside the product's folder) of the stored pictures smaller than
  // the run's shop takes well, in page order.
  std::vector<std::string> low_resolution;
  // Of the pictures counted stored, those an earlier run stored and this one kept
  // without a request.
  int kept = 0;
  std::vector<PictureKind> unavailable;  // kinds the page's format does not carry
  // Of those, the kinds the line's mode asks for: the product is then kPartial, and the
  // next run reads its page again for them.
  std::vector<PictureKind> missing;
  // The cause, for every outcome but kHarvested.
  std::string error;
  // The cause's code, for words and files: for kPartial that of the first picture not
  // stored, unless the description page or the product's bytes say more.
  base::CauseCode cause_code = {};
  // kBlocked without a request: an earlier line's page on the same host was the robot
  // check, so this product's page was not asked for.
  bool held_back = false;
  // Files of the product's folder that an earlier run stored and its page no longer
  // names: moved into its "removed" folder (UTF-8 names).
  std::vector<std::string> removed = {};
  // kSkipped without a request: the 1-based line that names the same product, which
  // harvests it; 0 otherwise.
  std::size_t same_as = 0;
  // The product's title as its page names it (og:title);
  // empty when no page was read or it names none.
  std::string title = {};
  // The current reading's SKU values in page order, each with its picture's file;
  // empty when the page names none or no page was read.
  std::vector<VariantFile> variants = {};
  // The product's video address as the page names it; empty when none.
  std::string video_url = {};
  // kPartial: the description page could not be fetched (the cause says why).
  bool description_failed = false;
  // kUnrecognised: where the page was saved for a report; empty when it could not be.
  base::SystemPath kept_page = {};
  // kFailed: the save folder's file system ran short of room.
  bool out_of_room = false;
  // The page went to the browser: "site-api" when its API answer was read, "page" when
  // its document was, else why the plain reading stands (the browser's error). Empty
  // when the browser was not asked.
  std::string browser;
};

struct RunEnded {
  std::size_t items = 0;
  std::size_t harvested = 0;
  std::size_t pictures = 0;  // stored
  std::size_t failed_pictures = 0;
  std::size_t blocked = 0;  // items that ended kBlocked, held back ones included
  std::size_t skipped = 0;  // items that ended kSkipped
  // The run's CSV in the save folder; empty when it could not be written.
  base::SystemPath csv_file = {};
  bool interrupted = false;
  // A dry run's: nothing was fetched or written; `would_fetch` pictures a run would
  // fetch, `would_keep` it would keep as an earlier run stored them.
  bool dry_run = false;
  std::size_t would_fetch = 0;
  std::size_t would_keep = 0;
  // Pictures a run would make as copies of a picture it fetches (PictureDone::copy_of).
  std::size_t would_copy = 0;
};

// The browser cannot be used in this run (not installed, no safe way to run it, or
// given up after it broke twice); the run goes on with plain reading. Once per run.
struct BrowserUnavailable {
  bool not_installed = false;
  std::string cause;  // why, for stderr and the event stream
};

// A product page opened in the visible browser window, for a person to pass the robot
// check there: the run waits for it (up to `wait_ms`) instead of ending it as blocked.
// `done` comes once the wait has ended, either way.
struct BrowserWindowWait {
  std::size_t line = 0;
  std::string sequence;  // the line's sequence-number field
  int wait_ms = 0;
  bool done = false;
};

// A request that failed in a way that may pass (no connection, a reset, a time-out, a
// 408, 429 or 5xx answer) is made again after `delay_ms`.
struct RequestRetried {
  std::size_t line = 0;
  std::string what;     // "page", "description" or "picture"
  std::string address;
  int attempt = 0;      // the attempt about to be made: 2 for the first retry
  int delay_ms = 0;
  std::string cause;                // why the last attempt failed
  base::CauseCode cause_code = {};  // the cause of `cause`
};

// A request the run sends besides the pictures' (those are told by PictureDone, their
// retries by RequestRetried), as it goes out: a product or description page and each
// attempt again, the last address a page's redirects led to (the hops before it go
// untold), the page the browser loads and the site API calls the page made there (told
// once the browser has read it), a picture host's warm-up (a HEAD that goes out only
// when no connection to the host is open).
struct RequestMade {
  std::size_t line = 0;  // 0: the run's own, for no product
  // "page", "description", "redirect", "browser page", "site API" or "warm-up".
  std::string what;
  std::string address;
  int attempt = 1;  // 2 for the first retry
};

// Product pages held back by the spacing between pages of one marketplace host; sent
// each time their number changes (0: nothing waits any more).
struct PageWait {
  std::size_t held_back = 0;
  std::string host;   // the host whose page arrived or was let go
  int wait_ms = 0;    // that host's spacing
};

// Callbacks arrive on pool threads, several items at once; an implementation serialises
// what it shares. Within one item the calls come in order: OnItemStart, OnItemRead (when
// both pages were read), OnPicture per picture in page order, OnItemEnd. OnRunStart comes
// before every item's events and OnRunEnd after all of them.
class RunObserver {
 public:
  virtual ~RunObserver() = default;
  virtual void OnRunStart(const RunStarted&) {}
  virtual void OnItemStart(const ItemStarted&) {}
  virtual void OnItemRead(const ItemRead&) {}
  virtual void OnPicture(const PictureDone&) {}
  virtual void OnItemEnd(const ItemEnded&) {}
  virtual void OnRunEnd(const RunEnded&) {}
  virtual void OnPageWait(const PageWait&) {}
  virtual void OnBrowserUnavailable(const BrowserUnavailable&) {}
  virtual void OnBrowserWindowWait(const BrowserWindowWait&) {}
  virtual void OnRetry(const RequestRetried&) {}
  virtual void OnRequest(const RequestMade&) {}
};

}  // namespace harvest
