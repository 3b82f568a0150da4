#include "harvest/product_repeat.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "base/sha256.h"
#include "base/system_path.h"

namespace harvest {
namespace {

// The longest a run killed midway may have stored without its record knowing.
constexpr std::chrono::seconds kRecordSpacing{2};

}  // namespace

ProductRepeat::ProductRepeat(RepeatedProduct product,
                             std::function<std::chrono::steady_clock::time_point()> now)
    : product_(std::move(product)),
      fingerprint_(CaptionFingerprint(product_.caption)),
      now_(std::move(now)) {
  std::error_code error;
  had_record_ =
      std::filesystem::exists(base::FsPath(product_.folder + kProductRecordName), error);
  if (product_.rule != RepeatRule::kAgain) {
    if (base::Result<ProductRecord> read = ReadProductRecord(product_.folder)) {
      // A record of another mode or caption names nothing this run can keep.
      if (read->mode == product_.mode && read->caption_fingerprint == fingerprint_)
        earlier_ = std::move(*read);
      else if (product_.rule == RepeatRule::kOnlyFailed && read->outcome == "harvested")
        earlier_ = std::move(*read);
    }
  }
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

std::string ProductRepeat::NameOf(const std::string& file) const {
  return file.starts_with(product_.folder) ? file.substr(product_.folder.size()) : file;
}

bool ProductRepeat::Keeps(const std::string& file, const std::string& address) {
  if (!earlier_ || earlier_->mode != product_.mode ||
      earlier_->caption_fingerprint != fingerprint_)
    return false;
  const std::string name = NameOf(file);
  for (const RecordedPicture& picture : earlier_->pictures) {
    if (picture.name != name) continue;
    if (picture.address != address || !PictureIntact(product_.folder, picture))
      return false;
    record_.pictures.push_back(picture);
    return true;
  }
  return false;
}

void ProductRepeat::Stored(const std::string& file, const std::string& address,
                           const std::string& sha256) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(base::FsPath(file), error);
  if (error) return;  // a file that cannot be measured is not counted as kept
  record_.pictures.push_back(RecordedPicture{
      .name = NameOf(file), .address = address, .size = size, .sha256 = sha256});
  if (now_() - last_write_ >= kRecordSpacing) (void)Write("partial", "interrupted");
}

base::Result<void> ProductRepeat::Finish(ItemOutcome outcome, const std::string& cause) {
  if (outcome == ItemOutcome::kSkipped) return {};
  if (record_.pictures.empty() && !had_record_) return {};
  // The digests are taken here, once the product's downloads are over, so that reading
  // the files back never holds up a download that could start.
  for (RecordedPicture& picture : record_.pictures) {
    if (!picture.sha256.empty()) continue;
    if (base::Result<std::string> digest = base::FileSha256Hex(product_.folder + picture.name))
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
