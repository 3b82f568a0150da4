// cli/arguments.h: the command line of velmar-harvest.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "harvest/caption_settings.h"
#include "harvest/harvest_target.h"
#include "harvest/listing_csv.h"
#include "harvest/picture_settings.h"
#include "harvest/run.h"

namespace cli {

inline constexpr char kUsage[] =
    "usage: velmar-harvest [--list FILE|- | ADDRESS...] [--mode main|desc|all|video] "
    "[--out "
    "DIR] [--caption TEXT] [--events FILE] [--legacy] [--max-pictures N] "
    "[--max-product-bytes N] [--cookies FILE] [--wait SECONDS]"
    " [--browser auto|never|always|visible] [--connections K] [--jobs N]"
    " [--host-connections N] [--no-warm-up] [--again | --only-failed] [--retries N] "
    "[--wait-for-folder]"
    " [-q | -v] [--dry-run] [--proxy URL] [--settings FILE] [--caption-colour #RRGGBB]"
    " [--caption-position middle|top|bottom] [--caption-opacity PERCENT]"
    " [--caption-size PERCENT] [--logo PNG]"
    " [--preset original|shopee|ozon|amazon|mercadolibre] [--caption-on KINDS]"
    " [--fit WxH] [--fit-on KINDS] [--desc-max-width N] [--pad-colour #RRGGBB]"
    " [--max-file-size N] [--max-main N] [--max-sku N] [--max-desc N]"
    " [--names design|ozon|shopee] [--name-sku-by-value]"
    " [--listing shopify|woocommerce FILE] [--image-base-url URL]";

struct Arguments {
  bool help = false;
  bool version = false;
  std::string list;  // empty: the default job list; "-": standard input
  // Product addresses given as arguments (UTF-8), the job list in place of a file.
  std::vector<std::string> addresses;
  harvest::HarvestTarget target = harvest::HarvestTarget::kMain;
  std::string out;      // empty: the default save folder
  std::string caption;  // UTF-8; empty with has_caption false: the built-in caption
  bool has_caption = false;
  // The caption options (--caption included, as UTF-8) as caption settings' keys and
  // values, in the order given; they go over the settings file's.
  std::vector<std::pair<std::string, std::string>> caption_settings;
  // The picture options (--preset, --caption-on, --fit, ...) as picture settings' keys
  // and values, in the order given; they go over the settings file's.
  std::vector<std::pair<std::string, std::string>> picture_settings;
  std::string settings;  // --settings: the settings file; empty: the user's velmar.conf
  std::string events;    // empty: no event stream; "-": standard output
  bool legacy = false;
  int max_pictures = harvest::kDefaultMaxPictures;
  std::uint64_t max_product_bytes = harvest::kDefaultMaxProductBytes;
  // --wait: the spacing between product pages of one host; none: the defaults.
  std::optional<std::chrono::milliseconds> wait;
  std::string cookies;  // a Netscape cookies.txt for the current reading; empty: none
  harvest::BrowserUse browser = harvest::BrowserUse::kAuto;
  int connections = harvest::kDefaultConnections;  // 1 to 64
  int jobs = 0;                                    // 1 to 1024; 0: harvest::DefaultJobs()
  int host_connections = harvest::kDefaultHostConnections;  // 1 to 64
  // --again: harvest every product again; --only-failed: only those not recorded
  // harvested. At most one of them.
  harvest::RepeatRule repeat = harvest::RepeatRule::kSkipDone;
  int retries = harvest::kDefaultRetries;  // 0 to 10; --legacy makes none
  // Wait while another run harvests into the save folder, rather than refuse to start.
  bool wait_for_folder = false;
  bool quiet = false;    // -q: only the failures and the summary
  bool verbose = false;  // -v: one line per request on stderr
  bool dry_run = false;  // read the pages, list the pictures, store nothing
  // --no-warm-up: no HEAD requests ahead of the pictures (harvest::RunRequest::warm_up).
  bool warm_up = true;
  std::string proxy;  // --proxy: over the environment's proxy; empty: the environment's
  // --listing FORMAT FILE: the run's products as that platform's import CSV.
  std::optional<harvest::ListingFormat> listing;
  std::string listing_file;
  // --image-base-url: where the seller uploads the save folder, for the listing's
  // picture URLs (http or https); empty: the marketplace's own addresses.
  std::string image_base_url;
};

// Parses the arguments behind the program name. Both "--name value" and "--name=value"
// are taken; a word beginning with http:// or https:// is a product address. Fails with a
// message for the user on an unknown or incomplete argument, a bad mode or number, a
// caption that is not UTF-8, a caption setting out of range, --cookies with --legacy
// (the legacy requests carry no cookies), --again with --only-failed, -q with -v, --list
// with addresses, --dry-run with --legacy, a --proxy without a scheme, or a --browser
// other than auto, never, always and visible, a picture option out of range or given
// with --legacy (the legacy reading stores its pictures the classic way).
base::Result<Arguments> ParseArguments(const std::vector<std::string>& args);

// The caption settings a run of the current reading stamps with: the settings file's
// (--settings, else the user's velmar.conf, which the window writes), then the caption
// options in their order. Fails with the file's error (kIo) or its first bad value
// (kInvalidArgument), Error::detail naming the file.
base::Result<harvest::CaptionSettings> CaptionSettingsFor(const Arguments& args);

// The picture settings a run of the current reading makes its pictures with: the
// settings file's [pictures] values, then the picture options (a preset before the
// others). Fails like CaptionSettingsFor.
base::Result<harvest::PictureSettings> PictureSettingsFor(const Arguments& args);

}  // namespace cli
