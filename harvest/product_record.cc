#include "harvest/product_record.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

#include "base/hide_file.h"
#include "base/read_file.h"
#include "base/replace_file.h"
#include "base/sha256.h"
#include "base/system_path.h"
#include "text/code_page.h"

namespace harvest {
namespace {

using nlohmann::ordered_json;

}  // namespace

// Records made before the engine's texts were UTF-8 fingerprint the caption's GBK
// bytes; fingerprinting the same bytes keeps them matching, so that an update does not
// harvest every product again.
std::string CaptionFingerprint(std::string_view caption) {
  return base::Sha256Hex(text::Utf8ToAnsi(caption)).substr(0, 16);
}

std::string FormatProductRecord(const ProductRecord& record) {
  ordered_json pictures = ordered_json::array();
  for (const RecordedPicture& picture : record.pictures) {
    ordered_json entry{{"name", picture.name}};
    if (picture.kind) entry["kind"] = KindName(*picture.kind);
    entry["address"] = picture.address;
    entry["size"] = picture.size;
    entry["sha256"] = picture.sha256;
    pictures.push_back(std::move(entry));
  }
  const ordered_json object{
      {"address", record.address}, {"time", record.time},
      {"mode", record.mode},       {"caption", record.caption_fingerprint},
      {"outcome", record.outcome}, {"cause", record.cause},
      {"pictures", pictures},      {"missing", record.missing}};
  return object.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

base::Result<ProductRecord> ParseProductRecord(std::string_view json) {
  const ordered_json object = ordered_json::parse(json, nullptr, false);
  if (object.is_discarded() || !object.is_object())
    return base::Fail(base::ErrorCode::kDecode, "the product record is not JSON");
  auto text = [&object](const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>()
                                                       : std::string();
  };
  ProductRecord record{.address = text("address"),
                       .time = text("time"),
                       .mode = text("mode"),
                       .caption_fingerprint = text("caption"),
                       .outcome = text("outcome"),
                       .cause = text("cause"),
                       .pictures = {}};
  if (const auto missing = object.find("missing");
      missing != object.end() && missing->is_array()) {
    for (const ordered_json& kind : *missing)
      if (kind.is_string()) record.missing.push_back(kind.get<std::string>());
  }
  const auto pictures = object.find("pictures");
  if (record.outcome.empty() || pictures == object.end() || !pictures->is_array())
    return base::Fail(base::ErrorCode::kDecode, "the product record lacks its fields");
  for (const ordered_json& entry : *pictures) {
    if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string() ||
        !entry.contains("size") || !entry["size"].is_number_unsigned())
      return base::Fail(base::ErrorCode::kDecode,
                        "a picture of the record lacks its fields");
    RecordedPicture picture{.name = entry["name"].get<std::string>(),
                            .kind = std::nullopt,
                            .address = {},
                            .size = entry["size"].get<std::uint64_t>(),
                            .sha256 = {}};
    // A kind this version does not know counts as none: the name tells.
    if (entry.contains("kind") && entry["kind"].is_string())
      picture.kind = KindFromName(entry["kind"].get<std::string>());
    if (entry.contains("address") && entry["address"].is_string())
      picture.address = entry["address"].get<std::string>();
    if (entry.contains("sha256") && entry["sha256"].is_string())
      picture.sha256 = entry["sha256"].get<std::string>();
    record.pictures.push_back(std::move(picture));
  }
  return record;
}

base::Result<ProductRecord> ReadProductRecord(const base::SystemPath& folder) {
  // A record names at most the run's pictures per product; anything far larger is not
  // one of ours. Nor is a link, a pipe or a folder at its place: it is passed over, and
  // the product's record replaces it.
  constexpr std::uint64_t kMostBytes = std::uint64_t{16} << 20;
  base::Result<std::string> json = base::ReadFile((folder + kProductRecordName).native(),
                                                  kMostBytes, base::FinalLink::kRefuse);
  if (!json && json.error().code == base::ErrorCode::kTooLarge)
    return base::Fail(base::ErrorCode::kDecode, "the product record is too large");
  if (!json) return std::unexpected(json.error());
  return ParseProductRecord(*json);
}

base::Result<void> WriteProductRecord(const base::SystemPath& folder,
                                      const ProductRecord& record) {
  const base::SystemPath path = folder + kProductRecordName;
  // A link or a pipe at the record's place is no record of ours: it goes, so that the
  // replacement neither refuses it nor writes through a link. A folder stays; the
  // replacement then fails and says so.
  std::error_code error;
  if (const std::filesystem::file_status status =
          std::filesystem::symlink_status(path.fs(), error);
      !error && std::filesystem::exists(status) &&
      !std::filesystem::is_regular_file(status) &&
      !std::filesystem::is_directory(status)) {
    std::filesystem::remove(path.fs(), error);
  }
  if (base::Result<void> written =
          base::ReplaceFile(path.native(), FormatProductRecord(record));
      !written)
    return written;
  // The replacement is a new file, without the old one's attributes.
  base::HideFile(path.native());
  return {};
}

bool PictureIntact(const base::SystemPath& folder, const RecordedPicture& picture) {
  std::error_code error;
  const std::filesystem::path path = (folder + picture.name).fs();
  if (!std::filesystem::is_regular_file(path, error)) return false;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size != picture.size) return false;
  if (picture.sha256.empty()) return true;
  const base::Result<std::string> digest = base::FileSha256Hex((folder + picture.name).native());
  return digest && *digest == picture.sha256;
}

std::string RecordTimeNow() {
  using namespace std::chrono;
  const sys_seconds now = floor<seconds>(system_clock::now());
  const sys_days day = floor<days>(now);
  const year_month_day date(day);
  // What is left after taking off whole days is the time of day: 58416 seconds become 16:13:36.
  const hh_mm_ss<seconds> time(now - day);
  // The text takes 20 characters and a terminating NUL for a four-digit year.
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

}  // namespace harvest
