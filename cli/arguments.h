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
#include "harvest/run.h"

namespace cli {

inline constexpr char kUsage[] =
    "usage: velmar-harvest [--list FILE] [--mode main|desc|all] [--out DIR] [--caption "
    "TEXT] [--events FILE] [--legacy] [--max-pictures N] [--max-product-bytes N] "
    "[--cookies FILE] [--wait SECONDS]"
    " [--browser auto|never|always|visible] [--connections K] [--jobs N]"
    " [--host-connections N] [--settings FILE] [--caption-colour #RRGGBB]"
    " [--caption-position middle|top|bottom] [--caption-opacity PERCENT]"
    " [--caption-size PERCENT] [--logo PNG]";

struct Arguments {
  bool help = false;
  bool version = false;
  std::string list;  // empty: the default job list
  harvest::HarvestTarget target = harvest::HarvestTarget::kMain;
  std::string out;      // empty: the default save folder
  std::string caption;  // GBK; empty with has_caption false: the built-in caption
  bool has_caption = false;
  // The caption options (--caption included, as UTF-8) as caption settings' keys and
  // values, in the order given; they go over the settings file's.
  std::vector<std::pair<std::string, std::string>> caption_settings;
  std::string settings;  // --settings: the settings file; empty: the user's velmar.conf
  std::string events;  // empty: no event stream
  bool legacy = false;
  int max_pictures = harvest::kDefaultMaxPictures;
  std::uint64_t max_product_bytes = harvest::kDefaultMaxProductBytes;
  // --wait: the spacing between product pages of one host; none: the defaults.
  std::optional<std::chrono::milliseconds> wait;
  std::string cookies;  // a Netscape cookies.txt for the current reading; empty: none
  harvest::BrowserUse browser = harvest::BrowserUse::kAuto;
  int connections = harvest::kDefaultConnections;  // 1 to 64
  int jobs = 0;                                    // 1 to 1024; 0: one per processor
  int host_connections = harvest::kDefaultHostConnections;  // 1 to 64
};

// Parses the arguments behind the program name. Both "--name value" and "--name=value"
// are taken. Fails with a message for the user on an unknown or incomplete argument,
// a bad mode or number, a caption that is not UTF-8, a caption setting out of range,
// --cookies with --legacy (the legacy requests carry no cookies), or a --browser other
// than auto, never, always and visible.
base::Result<Arguments> ParseArguments(const std::vector<std::string>& args);

// The caption settings a run of the current reading stamps with: the settings file's
// (--settings, else the user's velmar.conf, which the window writes), then the caption
// options in their order. Fails with the file's error (kIo) or its first bad value
// (kInvalidArgument), Error::detail naming the file.
base::Result<harvest::CaptionSettings> CaptionSettingsFor(const Arguments& args);

}  // namespace cli
