#include "cli/arguments.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "harvest/caption_settings.h"
#include "harvest/conf_file.h"
#include "harvest/harvest_target.h"
#include "text/code_page.h"

namespace cli {
namespace {

// A whole decimal number from 1 to `most` (at most 1 000 000).
std::optional<int> ParseCount(std::string_view digits, int most) {
  if (digits.empty() || digits.size() > 7) return std::nullopt;
  int value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > most) return std::nullopt;
  return value;
}

// A number of bytes from 1 to 2^50 in plain decimal, with K, M or G (either case)
// behind it for KiB, MiB or GiB.
std::optional<std::uint64_t> ParseBytes(std::string_view text) {
  std::uint64_t unit = 1;
  if (!text.empty()) {
    const char last = text.back();
    const int shift = last == 'K' || last == 'k'   ? 10
                      : last == 'M' || last == 'm' ? 20
                      : last == 'G' || last == 'g' ? 30
                                                   : 0;
    if (shift > 0) {
      unit = std::uint64_t{1} << shift;
      text.remove_suffix(1);
    }
  }
  if (text.empty() || text.size() > 16) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  constexpr std::uint64_t kMost = std::uint64_t{1} << 50;
  if (value < 1 || value > kMost / unit) return std::nullopt;
  return value * unit;
}

// Seconds from 0 to 3600 in plain decimal ("3", "0.5"); no sign, exponent or blank.
// Counted in whole milliseconds, so up to three decimals.
std::optional<std::chrono::milliseconds> ParseSeconds(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  if (whole.empty() || whole.size() > 4 || fraction.size() > 3) return std::nullopt;
  if (point != std::string_view::npos && fraction.empty()) return std::nullopt;
  long long millis = 0;
  for (const char c : whole) {
    if (c < '0' || c > '9') return std::nullopt;
    millis = millis * 10 + (c - '0');
  }
  millis *= 1000;
  long long scale = 100;
  for (const char c : fraction) {
    if (c < '0' || c > '9') return std::nullopt;
    millis += (c - '0') * scale;
    scale /= 10;
  }
  if (millis > 3'600'000) return std::nullopt;
  return std::chrono::milliseconds(millis);
}

// Sets `*field` from the value of a numeric option, or says what it must be.
base::Result<void> SetCount(const std::string& name, const std::string& value, int most,
                            int* field) {
  const std::optional<int> count = ParseCount(value, most);
  if (!count) {
    return base::Fail(
        base::ErrorCode::kInvalidArgument,
        name + " must be a number from 1 to " + std::to_string(most) + ", not " + value);
  }
  *field = *count;
  return {};
}

// The caption setting an option mirrors; null for other options.
const char* CaptionSettingKey(std::string_view name) {
  if (name == "--caption") return "text";
  if (name == "--caption-colour") return "colour";
  if (name == "--caption-position") return "position";
  if (name == "--caption-opacity") return "opacity";
  if (name == "--caption-size") return "size";
  if (name == "--logo") return "logo";
  return nullptr;
}

// Whether `name` is a picture option; its setting's key is the name without "--".
bool IsPictureOption(std::string_view name) {
  return name == "--preset" || name == "--caption-on" || name == "--fit" ||
         name == "--fit-on" || name == "--desc-max-width" || name == "--pad-colour" ||
         name == "--max-file-size" || name == "--max-main" || name == "--max-sku" ||
         name == "--max-desc" || name == "--names";
}

// The settings file's values: --settings, else the user's velmar.conf; none when the
// environment names no home. Fails with the file's error.
base::Result<std::map<std::string, std::string>> SettingsFileOf(const Arguments& args,
                                                                std::string& path) {
  path = args.settings.empty() ? harvest::DefaultSettingsPath() : args.settings;
  if (path.empty()) return std::map<std::string, std::string>();
  return harvest::ReadConfFile(path);
}

template <class Settings>
base::Result<Settings> NamingTheFile(base::Result<Settings> read,
                                     const std::string& path) {
  if (read) return read;
  base::Error error = read.error();
  error.detail = path + ": " + error.detail;
  return std::unexpected(std::move(error));
}

}  // namespace

base::Result<Arguments> ParseArguments(const std::vector<std::string>& args) {
  Arguments parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    if (const std::size_t equals = name.find('=');
        name.starts_with("--") && equals != std::string::npos) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    if ((name == "--help" || name == "-h") && !value) {
      parsed.help = true;
      continue;
    }
    if (name == "--version" && !value) {
      parsed.version = true;
      continue;
    }
    if (name == "--legacy" && !value) {
      parsed.legacy = true;
      continue;
    }
    if (!name.starts_with("-") &&
        (name.starts_with("http://") || name.starts_with("https://"))) {
      parsed.addresses.push_back(name);
      continue;
    }
    if ((name == "-q" || name == "--quiet") && !value) {
      parsed.quiet = true;
      continue;
    }
    if ((name == "-v" || name == "--verbose") && !value) {
      parsed.verbose = true;
      continue;
    }
    if (name == "--dry-run" && !value) {
      parsed.dry_run = true;
      continue;
    }
    if (name == "--no-warm-up" && !value) {
      parsed.warm_up = false;
      continue;
    }
    // Two values: the platform, then the file.
    if (name == "--listing") {
      if (!value) {
        if (i + 1 == args.size())
          return base::Fail(base::ErrorCode::kInvalidArgument, "--listing needs a value");
        value = args[++i];
      }
      parsed.listing = harvest::ListingFormatFromName(*value);
      if (!parsed.listing) {
        return base::Fail(base::ErrorCode::kInvalidArgument,
                          "--listing must be shopify or woocommerce, not " + *value);
      }
      if (i + 1 == args.size() || args[i + 1].empty()) {
        return base::Fail(base::ErrorCode::kInvalidArgument,
                          "--listing needs the file to write after " + *value);
      }
      parsed.listing_file = args[++i];
      continue;
    }
    if (name == "--name-sku-by-value" && !value) {
      parsed.picture_settings.emplace_back("name-sku-by-value", "on");
      continue;
    }
    if (name == "--wait-for-folder" && !value) {
      parsed.wait_for_folder = true;
      continue;
    }
    if ((name == "--again" || name == "--only-failed") && !value) {
      const harvest::RepeatRule rule = name == "--again"
                                           ? harvest::RepeatRule::kAgain
                                           : harvest::RepeatRule::kOnlyFailed;
      if (parsed.repeat != harvest::RepeatRule::kSkipDone && parsed.repeat != rule) {
        return base::Fail(base::ErrorCode::kInvalidArgument,
                          "--again and --only-failed exclude each other");
      }
      parsed.repeat = rule;
      continue;
    }
    if (name != "--list" && name != "--mode" && name != "--out" && name != "--caption" &&
        name != "--events" && name != "--max-pictures" && name != "--max-product-bytes" &&
        name != "--cookies" && name != "--wait" && name != "--browser" &&
        name != "--connections" && name != "--jobs" && name != "--host-connections" &&
        name != "--retries" && name != "--proxy" && name != "--settings" &&
        name != "--image-base-url" &&
        !CaptionSettingKey(name) && !IsPictureOption(name)) {
      return base::Fail(base::ErrorCode::kInvalidArgument,
                        "unknown argument: " + args[i]);
    }
    if (!value) {
      if (i + 1 == args.size()) {
        return base::Fail(base::ErrorCode::kInvalidArgument, name + " needs a value");
      }
      value = args[++i];
    }
    if (value->empty() && name != "--caption" && name != "--logo") {
      return base::Fail(base::ErrorCode::kInvalidArgument, name + " needs a value");
    }
    if (name == "--image-base-url") {
      if (!value->starts_with("http://") && !value->starts_with("https://")) {
        return base::Fail(base::ErrorCode::kInvalidArgument,
                          "--image-base-url must be an http:// or https:// address, not " +
                              *value);
      }
      parsed.image_base_url = *value;
      continue;
    }
    if (name == "--list") {
      parsed.list = *value;
    } else if (name == "--out") {
      parsed.out = *value;
    } else if (name == "--events") {
      parsed.events = *value;
    } else if (name == "--wait") {
      const std::optional<std::chrono::milliseconds> seconds = ParseSeconds(*value);
      if (!seconds) {
        return base::Fail(base::ErrorCode::kInvalidArgument,
                          "--wait must be a number of seconds from 0 to 3600, not " +
                              *value);
      }
      parsed.wait = *seconds;
    } else if (name == "--browser") {
      const std::optional<harvest::BrowserUse> use = harvest::ParseBrowserUse(*value);
      if (!use) {
        return base::Fail(base::ErrorCode::kInvalidArgument,
                          "--browser must be auto, never, always or visible, not " + *value);
      }
      parsed.browser = *use;
    } else if (name == "--settings") {
      parsed.settings = *value;
    } else if (const char* key = CaptionSettingKey(name);
               key != nullptr && name != "--caption") {
      harvest::CaptionSettings checked;
      if (base::Result<void> set = harvest::SetCaptionSetting(checked, key, *value);
          !set) {
        return base::Fail(base::ErrorCode::kInvalidArgument,
                          name + ": " + set.error().detail);
      }
      parsed.caption_settings.emplace_back(key, *value);
    } else if (IsPictureOption(name)) {
      const std::string key = name.substr(2);
      harvest::PictureSettings checked;
      if (base::Result<void> set = harvest::SetPictureSetting(checked, key, *value);
          !set) {
        return base::Fail(base::ErrorCode::kInvalidArgument,
                          name + ": " + set.error().detail);
      }
      parsed.picture_settings.emplace_back(key, *value);
    } else if (name == "--max-product-bytes") {
      const std::optional<std::uint64_t> bytes = ParseBytes(*value);
      if (!bytes) {
        return base::Fail(base::ErrorCode::kInvalidArgument,
                          "--max-product-bytes must be a number of bytes from 1 to "
                          "1048576G (K, M and G for KiB, MiB and GiB), not " +
                              *value);
      }
      parsed.max_product_bytes = *bytes;
    } else if (name == "--cookies") {
      parsed.cookies = *value;
    } else if (name == "--max-pictures" || name == "--connections" || name == "--jobs" ||
               name == "--host-connections") {
      const bool pictures = name == "--max-pictures";
      const bool jobs = name == "--jobs";
      base::Result<void> set =
          SetCount(name, *value,
                   pictures ? 1'000'000
                   : jobs   ? 1024
                            : 64,
                   pictures                  ? &parsed.max_pictures
                   : jobs                    ? &parsed.jobs
                   : name == "--connections" ? &parsed.connections
                                             : &parsed.host_connections);
      if (!set) return std::unexpected(set.error());
    } else if (name == "--proxy") {
      if (value->find("://") == std::string::npos) {
        return base::Fail(base::ErrorCode::kInvalidArgument,
                          "--proxy must be an address with its scheme (http://host:port, "
                          "socks5://host:port), not " +
                              *value);
      }
      parsed.proxy = *value;
    } else if (name == "--retries") {
      if (*value == "0") {
        parsed.retries = 0;
      } else if (base::Result<void> set = SetCount(name, *value, 10, &parsed.retries);
                 !set) {
        return base::Fail(base::ErrorCode::kInvalidArgument,
                          "--retries must be a number from 0 to 10, not " + *value);
      }
    } else if (name == "--mode") {
      const std::optional<harvest::HarvestTarget> mode = harvest::ModeFromName(*value);
      if (!mode) {
        return base::Fail(base::ErrorCode::kInvalidArgument,
                          "--mode must be main, desc, all or video, not " + *value);
      }
      parsed.target = *mode;
    } else {
      parsed.caption = *value;
      if (!text::IsUtf8(parsed.caption)) {
        return base::Fail(base::ErrorCode::kInvalidArgument,
                          "--caption must be UTF-8 text");
      }
      // The legacy reading takes the text as it is; it keeps to the same bound.
      harvest::CaptionSettings checked;
      if (base::Result<void> set = harvest::SetCaptionSetting(checked, "text", *value);
          !set)
        return base::Fail(base::ErrorCode::kInvalidArgument,
                          "--caption: " + set.error().detail);
      parsed.has_caption = true;
      parsed.caption_settings.emplace_back("text", *value);
    }
  }
  if (parsed.quiet && parsed.verbose)
    return base::Fail(base::ErrorCode::kInvalidArgument, "-q and -v exclude each other");
  if (!parsed.list.empty() && !parsed.addresses.empty()) {
    return base::Fail(base::ErrorCode::kInvalidArgument,
                      "give either --list or product addresses, not both");
  }
  if (parsed.legacy && parsed.dry_run)
    return base::Fail(base::ErrorCode::kInvalidArgument,
                      "--dry-run cannot be used with --legacy");
  if (parsed.listing && (parsed.legacy || parsed.dry_run)) {
    return base::Fail(base::ErrorCode::kInvalidArgument,
                      std::string("--listing cannot be used with ") +
                          (parsed.legacy ? "--legacy" : "--dry-run"));
  }
  if (!parsed.image_base_url.empty() && !parsed.listing) {
    return base::Fail(base::ErrorCode::kInvalidArgument,
                      "--image-base-url is for --listing");
  }
  if (parsed.legacy && parsed.target == harvest::HarvestTarget::kVideo) {
    return base::Fail(base::ErrorCode::kInvalidArgument,
                      "--mode video cannot be used with --legacy");
  }
  if (parsed.legacy && !parsed.picture_settings.empty()) {
    return base::Fail(
        base::ErrorCode::kInvalidArgument,
        "--" + parsed.picture_settings.front().first + " cannot be used with --legacy");
  }
  if (parsed.legacy && !parsed.cookies.empty()) {
    return base::Fail(base::ErrorCode::kInvalidArgument,
                      "--cookies cannot be used with --legacy");
  }
  return parsed;
}

base::Result<harvest::CaptionSettings> CaptionSettingsFor(const Arguments& args) {
  std::string path;
  base::Result<std::map<std::string, std::string>> conf = SettingsFileOf(args, path);
  if (!conf) return std::unexpected(conf.error());
  base::Result<harvest::CaptionSettings> read =
      NamingTheFile(harvest::CaptionSettingsFrom(*conf), path);
  if (!read) return std::unexpected(read.error());
  harvest::CaptionSettings settings = std::move(*read);
  for (const auto& [key, value] : args.caption_settings) {
    if (base::Result<void> set = harvest::SetCaptionSetting(settings, key, value); !set)
      return std::unexpected(set.error());
  }
  return settings;
}

base::Result<harvest::PictureSettings> PictureSettingsFor(const Arguments& args) {
  std::string path;
  base::Result<std::map<std::string, std::string>> conf = SettingsFileOf(args, path);
  if (!conf) return std::unexpected(conf.error());
  base::Result<harvest::PictureSettings> settings =
      NamingTheFile(harvest::PictureSettingsFrom(*conf), path);
  if (!settings) return settings;
  if (base::Result<void> set =
          harvest::ApplyPictureSettings(*settings, args.picture_settings);
      !set) {
    return std::unexpected(set.error());
  }
  return settings;
}

}  // namespace cli
