#include "harvest/item_pictures.h"

#include <chrono>
#include <utility>
#include <vector>

#include "base/ensure_folder.h"
#include "harvest/item_end.h"
#include "harvest/page_video.h"
#include "harvest/save_room.h"
#include "net/transfer_loop.h"

namespace harvest {

ItemPictures::ItemPictures(const RunState& run, const net::TransferOptions& transfer,
                           const ItemLine& line, ItemEnded& end,
                           std::optional<ProductRepeat>& repeat)
    : run_(run),
      transfer_(transfer),
      line_(line),
      end_(end),
      repeat_(repeat),
      bytes_(run.max_product_bytes) {}

ItemPictures::~ItemPictures() = default;

bool ItemPictures::HoldTurn(bool wait) {
  if (turn_ || !run_.turns) return true;
  turn_ = wait ? run_.turns->Take(end_.line) : run_.turns->TryTake(end_.line);
  return static_cast<bool>(turn_);
}

void ItemPictures::StartPagePictures(const ProductPage& page) {
  if (run_.connections <= 1 || run_.dry_run || !line_.sequence || !line_.item_id) return;
  // With every turn taken they wait until the description page is in too.
  if (!HoldTurn(false)) return;
  end_.item_id = *line_.item_id;
  Plan().AddPagePasses(page);
  StartPlanned();
}

void ItemPictures::Store(const ProductPage& page, const PictureList& desc,
                         const std::optional<base::Error>& description_failure) {
  HoldTurn(true);
  end_.format = page.format;
  run_.observer->OnItemRead(ItemRead{.line = end_.line,
                                     .sequence = end_.sequence,
                                     .item_id = end_.item_id,
                                     .format = page.format});

  // Every picture the passes select, in page order, is planned and handed to the
  // flight, which stores several at once and reports them in that order; a pass that
  // ends the product ends the plan there, and the product ends that way once what was
  // planned before it has been stored.
  PicturePlan& plan = Plan();
  plan.AddPagePasses(page);
  plan.AddDescriptionPass(desc);
  // The legacy reading knows of no video.
  if (run_.reading == Reading::kCurrent) plan.AddVideoPass(page.video_url);
  for (const PictureDone& kept : plan.kept()) {
    ++end_.kept;
    ++Count(kept.kind);
  }
  if (run_.dry_run) {
    for (PictureDone& picture : plan.pictures()) {
      picture.dry_run = true;
      run_.observer->OnPicture(picture);
    }
  } else {
    StartPlanned();
    const bool all_reported = flight_->Finish();
    if (out_of_room_) return EndOutOfRoom(end_, run_);
    if (folder_failure_ && !folder_failure_->empty())
      return EndItem(end_, ItemOutcome::kFailed, *folder_failure_, folder_cause_);
    if (bytes_.reached())
      return EndItem(end_, ItemOutcome::kPartial, bytes_.Cause(), base::Cause::kTooLarge);
    if (!all_reported || run_.Stopped())
      return EndItem(end_, ItemOutcome::kFailed, "interrupted", base::Cause::kStopped);
  }
  if (plan.ended())
    return EndItem(end_, plan.ended()->outcome, plan.ended()->cause, plan.ended()->code);
  if (description_failure) {
    end_.description_failed = true;
    return EndItem(
        end_, ItemOutcome::kPartial,
        description_failure->detail +
            (end_.failed > 0 ? "; " + std::to_string(end_.failed) + " pictures failed"
                             : ""),
        description_failure->cause);
  }
  if (end_.failed > 0) {
    return EndItem(end_, ItemOutcome::kPartial,
                   std::to_string(end_.failed) + " pictures failed",
                   first_picture_cause_);
  }
  EndItem(end_, ItemOutcome::kHarvested, "");
}

PicturePlan& ItemPictures::Plan() {
  if (!plan_) {
    plan_.emplace(end_.line, line_.mode ? &*line_.mode : nullptr, run_.save_folder,
                  end_.item_id, run_.max_pictures);
    if (repeat_) {
      plan_->KeepStored([this](const std::string& file, const std::string& address) {
        return repeat_->Keeps(file, address);
      });
    }
  }
  return *plan_;
}

// Hands the pictures planned since the last call to the product's flight, made on the
// first call.
void ItemPictures::StartPlanned() {
  if (!flight_) {
    const PictureFlight flight{
        .loop = run_.loop ? run_.loop : &net::TransferLoop::Shared(),
        .stamps = run_.stamps,
        .connections = run_.connections,
        .transfer = transfer_,
        .stop = run_.stop,
        .halt = &halted_,
        .retry = run_.retry,
        .on_retry = [this](std::size_t index, int attempt,
                           std::chrono::milliseconds delay, const base::Error& error) {
          run_.observer->OnRetry(
              RequestRetried{.line = end_.line,
                             .what = "picture",
                             .address = Plan().pictures()[index].address,
                             .attempt = attempt,
                             .delay_ms = static_cast<int>(delay.count()),
                             .cause = error.detail,
                             .cause_code = error.cause});
        }};
    flight_ = std::make_unique<PicturesInFlight>(
        flight, [this](std::size_t index) { return Stage(index); },
        [this](std::size_t index, const base::Result<void>& stored) {
          Report(Plan().pictures()[index], stored);
        });
  }
  // Runs of one kind of file go together: a video has a deadline of its own.
  const std::vector<PictureDone>& planned = Plan().pictures();
  while (flown_ < planned.size()) {
    const bool video = planned[flown_].kind == PictureKind::kVideo;
    std::vector<std::string> addresses;
    for (; flown_ < planned.size() &&
           (planned[flown_].kind == PictureKind::kVideo) == video;
         ++flown_)
      addresses.push_back(planned[flown_].address);
    flight_->Add(addresses, video ? std::optional(net::kVideoDeadline) : std::nullopt);
  }
}

base::Result<std::unique_ptr<StagedPicture>> ItemPictures::Stage(std::size_t index) {
  // The room is asked before each picture starts; without it the product stops there,
  // as the run does.
  if (!RoomLeft(run_.save_folder, run_.min_free_bytes, *run_.out_of_room)) {
    out_of_room_ = true;
    halted_ = true;
    return base::Fail(base::ErrorCode::kIo,
                      OutOfRoomCause(run_.save_folder, run_.min_free_bytes),
                      base::Cause::kNoSpace);
  }
  // The product's folder is made with its first picture (the legacy reading's
  // preparation made it already), so that the product says why it cannot be (a
  // read-only file system), not that a picture has no folder.
  if (!folder_failure_) {
    base::Result<void> made = base::MakeFolder(run_.save_folder + end_.item_id);
    folder_failure_ = made ? std::string() : made.error().detail;
    if (!made) folder_cause_ = made.error().cause;
  }
  if (!folder_failure_->empty()) {
    halted_ = true;
    return base::Fail(base::ErrorCode::kIo, *folder_failure_, folder_cause_);
  }
  // Once a picture did not fit, the product stores nothing more.
  if (bytes_.reached()) {
    halted_ = true;
    return base::Fail(base::ErrorCode::kTooLarge, bytes_.Cause(), base::Cause::kTooLarge);
  }
  const PictureDone& planned = Plan().pictures()[index];
  const bool video = planned.kind == PictureKind::kVideo;
  // An HLS stream is a playlist of pieces, no file to keep: it is left out unasked.
  if (video && IsHlsAddress(planned.address)) {
    return base::Fail(base::ErrorCode::kDecode, "the video is an HLS stream (.m3u8) only",
                      base::Cause::kHlsOnly);
  }
  return StagePictureFile(PictureRequest{.target = planned.file,
                                         .caption = run_.caption,
                                         .reading = run_.reading,
                                         .style = run_.caption_style,
                                         .bytes = &bytes_,
                                         .video = video});
}

int& ItemPictures::Count(PictureKind kind) {
  return kind == PictureKind::kSku    ? end_.sku
         : kind == PictureKind::kMain ? end_.main
         : kind == PictureKind::kDesc ? end_.desc
                                      : end_.video;
}

void ItemPictures::Report(PictureDone& done, const base::Result<void>& stored) {
  done.stored = stored.has_value();
  // A video that is no MP4 file is left out with its reason; the product is whole
  // without it.
  done.skipped = !stored && done.kind == PictureKind::kVideo &&
                 (stored.error().cause.cause == base::Cause::kHlsOnly ||
                  stored.error().cause.cause == base::Cause::kNotAVideo);
  if (!stored) {
    done.error = stored.error().detail;
    done.cause_code = stored.error().cause;
    if (end_.failed == 0 && !done.skipped) first_picture_cause_ = done.cause_code;
  }
  if (done.stored) {
    ++Count(done.kind);
    if (repeat_) repeat_->Stored(done.file, done.address);
  } else if (!done.skipped) {
    ++end_.failed;
  }
  run_.observer->OnPicture(done);
}

}  // namespace harvest
