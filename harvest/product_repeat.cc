#include "harvest/product_repeat.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

#include "base/sha256.h"
#include "base/system_path.h"
#include "harvest/picture_plan.h"

namespace harvest {
namespace {

// The record follows each stored picture, so that a run killed at any moment leaves one
// naming every whole picture it stored. Past this many pictures rewriting it each time
// costs more than it saves (its size grows with each one), and it follows every
// kRecordSpacing instead: the longest a run killed midway may then have stored
// without its record knowing.
constexpr std::size_t kRecordEachPictureUpTo = 500;
constexpr std::chrono::seconds kRecordSpacing{2};

}  // namespace

ProductRepeat::ProductRepeat(RepeatedProduct product,
                             std::function<std::chrono::steady_clock::time_point()> now)
    : product_(std::move(product)),
      fingerprint_(CaptionFingerprint(product_.caption)),
      now_(std::move(now)) {
  std::error_code error;
  had_record_ =
      std::filesystem::exists((product_.folder + kProductRecordName).fs(), error);
  if (base::Result<ProductRecord> read = ReadProductRecord(product_.folder))
    last_ = std::move(*read);
  // A record of another mode or caption names nothing this run can keep.
  if (last_ && product_.rule != RepeatRule::kAgain &&
      ((last_->mode == product_.mode && last_->caption_fingerprint == fingerprint_) ||
       (product_.rule == RepeatRule::kOnlyFailed &&
        last_->outcome == OutcomeName(ItemOutcome::kHarvested))))
    earlier_ = last_;
  record_.address = product_.address;
  record_.mode = product_.mode;
  record_.caption_fingerprint = fingerprint_;
  last_write_ = now_();
}

std::optional<std::string> ProductRepeat::SkipCause() const {
  if (!earlier_ || earlier_->outcome != OutcomeName(ItemOutcome::kHarvested))
    return std::nullopt;
  // --only-failed runs what did not end harvested, whatever became of its files since.
  if (product_.rule == RepeatRule::kOnlyFailed)
    return "harvested on " + earlier_->time + "; only failed products run";
  if (earlier_->mode != product_.mode || earlier_->caption_fingerprint != fingerprint_)
    return std::nullopt;
  for (const RecordedPicture& picture : earlier_->pictures)
    if (!PictureIntact(product_.folder, picture)) return std::nullopt;
  return "harvested on " + earlier_->time + ", its " +
         std::to_string(earlier_->pictures.size()) + " pictures all there";
}

// The record names a picture by its name inside the folder, as a text.
std::string ProductRepeat::NameOf(const base::SystemPath& file) const {
  const std::string& path = file.native();
  const std::string& folder = product_.folder.native();
  return base::SystemPath::FromNative(
             path.starts_with(folder) ? path.substr(folder.size()) : path)
      .ToUtf8();
}

bool ProductRepeat::Keeps(const base::SystemPath& file, const std::string& address,
                          PictureKind kind) {
  if (!earlier_ || earlier_->mode != product_.mode ||
      earlier_->caption_fingerprint != fingerprint_)
    return false;
  const std::string name = NameOf(file);
  for (const RecordedPicture& picture : earlier_->pictures) {
    if (picture.name != name) continue;
    if (picture.address != address || (picture.kind && *picture.kind != kind) ||
        !PictureIntact(product_.folder, picture))
      return false;
    record_.pictures.push_back(picture);
    // An earlier version's record names no kinds; this one's does from now on.
    record_.pictures.back().kind = kind;
    return true;
  }
  return false;
}

void ProductRepeat::Stored(const base::SystemPath& file, const std::string& address,
                           PictureKind kind, const std::string& sha256,
                           std::optional<std::uint64_t> size) {
  if (!size) {
    std::error_code error;
    size = std::filesystem::file_size(file.fs(), error);
    if (error) return;  // a file that cannot be measured is not counted as kept
  }
  // A digest not taken as the file was written is read now, while the file is in the
  // cache: it lets the next run tell the file from one zeroed or replaced since.
  std::string digest = sha256;
  if (digest.empty()) digest = base::FileSha256Hex(file.native()).value_or("");
  record_.pictures.push_back(RecordedPicture{.name = NameOf(file),
                                             .kind = kind,
                                             .address = address,
                                             .size = *size,
                                             .sha256 = std::move(digest)});
  if (record_.pictures.size() <= kRecordEachPictureUpTo ||
      now_() - last_write_ >= kRecordSpacing)
    (void)Write("partial", "interrupted");
}

std::vector<std::string> ProductRepeat::RemoveDropped(
    const std::vector<std::string>& named, const std::vector<PictureKind>& kinds) {
  std::vector<std::string> moved;
  if (!last_) return moved;
  std::set<std::string> names;
  for (const std::string& file : named)
    names.insert(NameOf(base::SystemPath::FromNative(file)));
  const base::SystemPath removed = product_.folder + kRemovedFolderName + "/";
  for (const RecordedPicture& picture : last_->pictures) {
    if (names.contains(picture.name)) continue;
    // The file names of the shops' schemes do not tell the kinds apart; the record
    // does, but an earlier version's names the design's files only.
    const bool of_kinds = std::any_of(kinds.begin(), kinds.end(), [&](PictureKind kind) {
      return picture.kind ? *picture.kind == kind
                          : picture.name.starts_with(PicturePrefix(kind));
    });
    std::error_code error;
    if (!of_kinds || !std::filesystem::is_regular_file(
                         (product_.folder + picture.name).fs(), error))
      continue;
    std::filesystem::create_directory(removed.fs(), error);
    std::filesystem::rename((product_.folder + picture.name).fs(),
                            (removed + picture.name).fs(), error);
    if (!error) moved.push_back(picture.name);
  }
  return moved;
}

base::Result<void> ProductRepeat::Finish(ItemOutcome outcome, const std::string& cause,
                                         const std::vector<PictureKind>& missing) {
  if (outcome == ItemOutcome::kSkipped) return {};
  record_.missing.clear();
  for (const PictureKind kind : missing) record_.missing.emplace_back(KindName(kind));
  if (record_.pictures.empty() && !had_record_) return {};
  // A digest that could not be taken when its picture was stored may be had now.
  for (RecordedPicture& picture : record_.pictures) {
    if (!picture.sha256.empty()) continue;
    if (base::Result<std::string> digest =
            base::FileSha256Hex((product_.folder + picture.name).native()))
      picture.sha256 = std::move(*digest);
  }
  return Write(OutcomeName(outcome), cause);
}

base::Result<void> ProductRepeat::Write(std::string_view outcome,
                                        const std::string& cause) {
  record_.time = RecordTimeNow();
  record_.outcome = std::string(outcome);
  record_.cause = cause;
  last_write_ = now_();
  return WriteProductRecord(product_.folder, record_);
}

}  // namespace harvest
