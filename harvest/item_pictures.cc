#include "harvest/item_pictures.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "base/ensure_folder.h"
#include "harvest/item_end.h"
#include "harvest/page_video.h"
#include "harvest/picture_settings.h"
#include "harvest/product_address.h"
#include "harvest/product_folder.h"
#include "harvest/save_room.h"
#include "imaging/picture_file.h"
#include "net/transfer_loop.h"

namespace harvest {
namespace {

// "sku and desc pictures not read: " + `reason`, the kinds in the order given.
std::string UnreadKindsCause(const std::vector<PictureKind>& kinds,
                             std::string_view reason) {
  std::string cause;
  for (const PictureKind kind : kinds)
    cause += (cause.empty() ? "" : " and ") + std::string(KindName(kind));
  return cause + " pictures not read: " + std::string(reason);
}

}  // namespace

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
  if (run_.warm_up && !run_.dry_run) WarmUpHosts(page);
  if (run_.connections <= 1 || run_.dry_run || !line_.sequence || !line_.item_id) return;
  // With every turn taken they wait until the description page is in too.
  if (!HoldTurn(false)) return;
  end_.item_id = *line_.item_id;
  Plan().AddPagePasses(page);
  StartPlanned();
}

void ItemPictures::Store(const ProductPage& page, const DescriptionReading& desc,
                         const base::Error& unread) {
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
  plan.AddDescriptionPass(desc.pictures);
  // The legacy reading knows of no video.
  if (run_.reading == Reading::kCurrent) plan.AddVideoPass(page.video_url);
  for (const PictureDone& kept : plan.kept()) {
    ++end_.kept;
    ++Count(kept.kind);
  }
  if (run_.dry_run) {
    // What a run would do, in page order: the pictures it keeps, and those it fetches.
    std::vector<PictureDone> listed = plan.kept();
    for (PictureDone& kept : listed) kept.kept = true;
    listed.insert(listed.end(), plan.pictures().begin(), plan.pictures().end());
    std::stable_sort(listed.begin(), listed.end(),
                     [](const PictureDone& a, const PictureDone& b) {
                       return std::pair(a.kind, a.number) < std::pair(b.kind, b.number);
                     });
    for (PictureDone& picture : listed) {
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
  // A kind the mode asks for and the page as read does not carry is not there to be
  // stored: harvested it is not. The product's cause code is that of its first part.
  for (const PictureKind kind : end_.unavailable)
    if (line_.mode && SelectsKind(*line_.mode, kind)) end_.missing.push_back(kind);
  std::string cause;
  std::optional<base::CauseCode> code;
  const auto add = [&](const std::string& part, base::CauseCode part_code) {
    cause += (cause.empty() ? "" : "; ") + part;
    if (!code) code = part_code;
  };
  if (!end_.missing.empty())
    add(UnreadKindsCause(end_.missing, unread.detail), unread.cause);
  if (desc.failure) {
    end_.description_failed = true;
    add(desc.failure->detail, desc.failure->cause);
  }
  if (end_.failed > 0)
    add(std::to_string(end_.failed) + " pictures failed", first_picture_cause_);
  if (repeat_ && !run_.dry_run) end_.removed = RemoveDropped(plan, desc);
  const ItemOutcome outcome = desc.blocked    ? ItemOutcome::kBlocked
                              : cause.empty() ? ItemOutcome::kHarvested
                                              : ItemOutcome::kPartial;
  EndItem(end_, outcome, std::move(cause), code.value_or(base::CauseCode{}));
}

// The kinds this reading named in full: asked for by the mode, carried by the page's
// format, and for the description its page read. An earlier run's pictures of those
// kinds that the plan does not name are gone from the page.
std::vector<std::string> ItemPictures::RemoveDropped(PicturePlan& plan,
                                                     const DescriptionReading& desc) {
  std::vector<PictureKind> kinds;
  for (const PictureKind kind :
       {PictureKind::kSku, PictureKind::kMain, PictureKind::kDesc}) {
    if (!line_.mode || !SelectsKind(*line_.mode, kind)) continue;
    if (std::find(end_.unavailable.begin(), end_.unavailable.end(), kind) !=
        end_.unavailable.end())
      continue;
    if (kind == PictureKind::kDesc && desc.failure) continue;
    kinds.push_back(kind);
  }
  std::vector<std::string> named;
  for (const PictureDone& picture : plan.pictures())
    named.push_back(picture.file.native());
  for (const PictureDone& picture : plan.kept()) named.push_back(picture.file.native());
  return repeat_->RemoveDropped(named, kinds);
}

std::vector<PictureDone> ItemPictures::Files() const {
  if (!plan_) return {};
  std::vector<PictureDone> files = plan_->pictures();
  files.insert(files.end(), plan_->kept().begin(), plan_->kept().end());
  std::stable_sort(files.begin(), files.end(),
                   [](const PictureDone& a, const PictureDone& b) {
                     return a.kind != b.kind ? a.kind < b.kind : a.number < b.number;
                   });
  return files;
}

std::vector<VariantFile> ItemPictures::Variants(const ProductPage& page) const {
  std::vector<VariantFile> variants;
  const std::vector<PictureDone> files = Files();
  for (std::size_t i = 0; i < page.sku_values.size() && i < page.sku.addresses.size();
       ++i) {
    VariantFile variant{.property = page.sku_values[i].property,
                        .value = page.sku_values[i].value,
                        .picture = page.sku.addresses[i],
                        .file = {}};
    for (const PictureDone& file : files) {
      if (file.kind == PictureKind::kSku && file.number == static_cast<int>(i) + 1 &&
          file.stored)
        variant.file = FileNameOf(file);
    }
    variants.push_back(std::move(variant));
  }
  return variants;
}

PicturePlan& ItemPictures::Plan() {
  if (!plan_) {
    plan_.emplace(end_.line, line_.mode ? &*line_.mode : nullptr, run_.save_folder,
                  end_.item_id, run_.max_pictures);
    if (run_.reading == Reading::kCurrent) {
      plan_->NameFiles(run_.pictures.naming);
      plan_->KeepFirst(
          [this](PictureKind kind) { return MaxOfKind(run_.pictures, kind); });
      // Kinds with the same shape and caption make the same file of one download.
      plan_->CopyRepeats([this](PictureKind a, PictureKind b) {
        return ShapeFor(run_.pictures, a) == ShapeFor(run_.pictures, b) &&
               StyleFor(run_.pictures, a, run_.caption_style) ==
                   StyleFor(run_.pictures, b, run_.caption_style);
      });
    }
    if (repeat_) {
      plan_->KeepStored(
          [this](const base::SystemPath& file, const std::string& address,
                 PictureKind kind) { return repeat_->Keeps(file, address, kind); });
    }
  }
  return *plan_;
}

// The connections to the page's picture hosts are made while the product waits for its
// turn or its description page, one address for each host. A host the run has given up
// on is asked nothing, a HEAD included: its pictures fail without a request.
void ItemPictures::WarmUpHosts(const ProductPage& page) {
  net::TransferLoop& loop = run_.loop ? *run_.loop : net::TransferLoop::Shared();
  std::vector<std::string> hosts;
  for (const PictureList* list : {&page.sku, &page.main}) {
    for (const std::string& address : list->addresses) {
      std::string host = AddressHost(address);
      if (host.empty() || std::find(hosts.begin(), hosts.end(), host) != hosts.end())
        continue;
      hosts.push_back(std::move(host));
      if (run_.host_breaker && run_.host_breaker->Down(address)) continue;
      run_.observer->OnRequest(
          RequestMade{.line = end_.line, .what = "warm-up", .address = address});
      loop.WarmUp(address, transfer_);
    }
  }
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
        .hosts = run_.reading == Reading::kCurrent ? run_.host_breaker.get() : nullptr,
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
        },
        .copy = [this](std::size_t index,
                       std::size_t source) { return Copy(index, source); }};
    flight_ = std::make_unique<PicturesInFlight>(
        flight, [this](std::size_t index) { return Stage(index); },
        [this](std::size_t index, const base::Result<void>& stored) {
          Report(index, stored);
        });
  }
  // Runs of one kind of file go together: a video has a deadline of its own; a copy
  // is made of its source's file.
  const std::vector<PictureDone>& planned = Plan().pictures();
  while (flown_ < planned.size()) {
    if (!planned[flown_].copy_of.empty()) {
      std::size_t source = 0;
      while (planned[source].file != planned[flown_].copy_of) ++source;
      flight_->AddCopy(source);
      ++flown_;
      continue;
    }
    const bool video = planned[flown_].kind == PictureKind::kVideo;
    std::vector<std::string> addresses;
    for (; flown_ < planned.size() && planned[flown_].copy_of.empty() &&
           (planned[flown_].kind == PictureKind::kVideo) == video;
         ++flown_)
      addresses.push_back(planned[flown_].address);
    // The video is planned last and counted in the product's bytes last: the pictures
    // before it get the room the bound leaves, whichever download ends first.
    flight_->Add(addresses, video ? std::optional(net::kVideoDeadline) : std::nullopt,
                 video ? FinishTurn::kAfterEarlier : FinishTurn::kAsDownloaded);
  }
}

// What every file of the product needs before it is made; a failure that ends the
// product halts it.
base::Result<void> ItemPictures::Ready() {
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
    base::Result<void> made =
        base::MakeFolder((run_.save_folder + end_.item_id).native());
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
  return {};
}

// The stored file copied whole, through a temporary beside the target as a picture is
// stored. A copy, not a hard link: a seller who edits one variant's picture in place
// would otherwise change every file that shares it, and the file systems of memory
// cards and USB sticks have no links. The copy counts towards the product's bytes as
// bytes stored of none downloaded.
base::Result<void> ItemPictures::Copy(std::size_t index, std::size_t source) {
  if (base::Result<void> ready = Ready(); !ready) return ready;
  while (stored_.size() <= index) stored_.emplace_back();
  const PictureDone& from = Plan().pictures()[source];
  const PictureDone& to = Plan().pictures()[index];
  base::Result<std::string> bytes = imaging::ReadPictureFile(from.file.native());
  if (!bytes) return std::unexpected(bytes.error());
  if (!bytes_.Take(bytes->size(), 0))
    return base::Fail(base::ErrorCode::kTooLarge, bytes_.Cause(), base::Cause::kTooLarge);
  if (base::Result<void> made = MakeFolderFor(to.file); !made) return made;
  if (base::Result<void> written = imaging::ReplacePictureFile(to.file.native(), *bytes);
      !written)
    return written;
  stored_[index] = stored_[source];
  return {};
}

base::Result<std::unique_ptr<StagedPicture>> ItemPictures::Stage(std::size_t index) {
  if (base::Result<void> ready = Ready(); !ready) return std::unexpected(ready.error());
  while (stored_.size() <= index) stored_.emplace_back();
  const PictureDone& planned = Plan().pictures()[index];
  const bool current = run_.reading == Reading::kCurrent;
  const bool video = planned.kind == PictureKind::kVideo;
  // An HLS stream is a playlist of pieces, no file to keep: it is left out unasked.
  if (video && IsHlsAddress(planned.address)) {
    return base::Fail(base::ErrorCode::kDecode, "the video is an HLS stream (.m3u8) only",
                      base::Cause::kHlsOnly);
  }
  return StagePictureFile(PictureRequest{
      .target = planned.file,
      .caption = run_.caption,
      .reading = run_.reading,
      .style = StyleFor(run_.pictures, planned.kind, run_.caption_style),
      .bytes = &bytes_,
      .shape = current ? ShapeFor(run_.pictures, planned.kind) : imaging::PictureShape{},
      .max_file_bytes = current ? run_.pictures.max_file_bytes : 0,
      .stored = &stored_[index],
      .video = video});
}
void ItemPictures::Note(PictureDone& done, const imaging::StampNotes& notes) {
  done.width = notes.width;
  done.height = notes.height;
  done.low_resolution = std::max(notes.width, notes.height) < run_.pictures.min_long_side;
  done.over_file_size = notes.over_file_size;
  done.caption_shortened = notes.caption_shortened;
  if (done.low_resolution)
    end_.low_resolution.push_back(
        base::SystemPath::FromFs(done.file.fs().filename()).ToUtf8());
}

int& ItemPictures::Count(PictureKind kind) {
  return kind == PictureKind::kSku    ? end_.sku
         : kind == PictureKind::kMain ? end_.main
         : kind == PictureKind::kDesc ? end_.desc
                                      : end_.video;
}

void ItemPictures::Report(std::size_t index, const base::Result<void>& stored) {
  PictureDone& done = Plan().pictures()[index];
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
    // Only a picture that was staged can have been stored.
    const StoredPicture& how = stored_[index];
    done.way = how.way;
    if (run_.reading == Reading::kCurrent && done.kind != PictureKind::kVideo)
      Note(done, how.notes);
    ++Count(done.kind);
    if (repeat_) {
      repeat_->Stored(done.file, done.address, done.kind, how.sha256,
                      how.sha256.empty() ? std::nullopt : std::optional(how.size));
    }
  } else if (!done.skipped) {
    ++end_.failed;
  }
  run_.observer->OnPicture(done);
}

}  // namespace harvest
