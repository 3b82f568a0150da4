/*
 * Turns a product's picture lists into the files to fetch, one pass per kind, each through
 * AddPass. The passes share `ended_`: once one has set it, later ones add nothing and the first
 * cause stays. What KeepStored, KeepFirst, CopyRepeats and NameFiles set is read while a pass
 * runs, so they must be called before it. AddPagePasses belongs first, as it also sets the main
 * picture count that file names are built with.
 */
#include "harvest/picture_plan.h"

#include <algorithm>
#include <utility>

#include "harvest/file_naming.h"
#include "harvest/harvest_target.h"
#include "harvest/item_line.h"

namespace harvest {

// A field that is no known digit selects nothing, so AddPass skips each picture without ending the
// plan; only a null mode makes it invalid.
bool SelectsKind(const std::string& mode_field, PictureKind kind) {
  const std::optional<HarvestTarget> target = TargetFromDigit(mode_field);
  if (!target) return false;
  switch (*target) {
    case HarvestTarget::kAll: return true;
    case HarvestTarget::kDescription: return kind == PictureKind::kDesc;
    case HarvestTarget::kVideo: return kind == PictureKind::kVideo;
    case HarvestTarget::kMain: return kind == PictureKind::kSku || kind == PictureKind::kMain;
  }
  return false;
}

const char* PicturePrefix(PictureKind kind) {
  return kind == PictureKind::kSku    ? "[B]SKU_"
         : kind == PictureKind::kMain ? "[A]Main_"
         : kind == PictureKind::kDesc ? "[C]DESC_"
                                      : "[D]VIDEO_";
}

base::SystemPath PicturePath(const base::SystemPath& save_folder,
                             const std::string& item_id, PictureKind kind, int number) {
  // Uses the default naming, a main count of 0 and no value, so it does not follow a plan's
  // NameFiles.
  return save_folder + item_id + "/" + FileName({}, item_id, kind, number, 0, "");
}

// `mode` is kept as a pointer: the string must live until the last pass has been added.
PicturePlan::PicturePlan(std::size_t line, const std::string* mode,
                         base::SystemPath save_folder, std::string item_id,
                         int max_pictures)
    : line_(line),
      mode_(mode),
      save_folder_(std::move(save_folder)),
      item_id_(std::move(item_id)),
      max_pictures_(max_pictures) {}

void PicturePlan::AddPagePasses(const ProductPage& page) {
  if (page_planned_) return;
  page_planned_ = true;
  // The shops number the main pictures first: as many as the plan takes of them.
  main_count_ = static_cast<int>(page.main.addresses.size());
  // 12 main pictures with a first count of 5 make 5; a count of 0 leaves 12. Done before the SKU
  // pass, whose names are given the count too.
  if (const int first = first_ ? first_(PictureKind::kMain) : 0; first > 0)
    main_count_ = std::min(main_count_, first);
  ended_ = AddPass(PictureKind::kSku, page.sku, &page.sku_values);
  if (!ended_) ended_ = AddPass(PictureKind::kMain, page.main);
}

void PicturePlan::AddDescriptionPass(const PictureList& desc) {
  if (!ended_) ended_ = AddPass(PictureKind::kDesc, desc);
}

void PicturePlan::AddVideoPass(const std::string& video_url) {
  if (ended_ || video_url.empty()) return;
  // As a list of one, the video goes through the same mode, first-count and stored checks, and is
  // number 1.
  ended_ = AddPass(PictureKind::kVideo,
                   PictureList{.addresses = {video_url}, .error = std::nullopt});
}

std::optional<PlanEnd> PicturePlan::AddPass(PictureKind kind, const PictureList& list,
                                            const std::vector<SkuValue>* values) {
  int number = 0;
  const int first = first_ ? first_(kind) : 0;
  for (const std::string& address : list.addresses) {
    // Counted before any check, so a picture skipped or kept does not pass its number to the next.
    ++number;
    // break, not return: an error of the list is still reported below.
    if (first > 0 && number > first) break;
    if (!mode_) return PlanEnd{ItemOutcome::kInvalid, "the line holds no harvest mode"};
    if (!SelectsKind(*mode_, kind)) continue;
    PictureDone picture{
        .line = line_,
        .kind = kind,
        .number = number,
        .address = address,
        .file = save_folder_ + item_id_ + "/" +
                FileName(naming_, item_id_, kind, number, main_count_,
                         values && static_cast<std::size_t>(number) <= values->size()
                             ? (*values)[number - 1].value
                             : std::string_view()),
        .stored = false,
        .error = {}};
    // Asked before the bound is checked, so stored pictures take none of its places.
    if (keeps_ && keeps_(picture.file, address, kind)) {
      picture.stored = true;
      kept_.push_back(std::move(picture));
      continue;
    }
    // One video is no picture: the picture bound does not count it.
    if (kind != PictureKind::kVideo &&
        pictures_.size() >= static_cast<std::size_t>(std::max(0, max_pictures_))) {
      // With a bound of 3 the fourth picture to plan ends the plan, copies counted; max(0, ...)
      // keeps a negative bound from turning into a huge size_t.
      return PlanEnd{ItemOutcome::kPartial,
                     "more than " + std::to_string(max_pictures_) +
                         " pictures; the rest were not fetched",
                     base::Cause::kTooLarge};
    }
    if (alike_ && kind != PictureKind::kVideo) {
      // `alike` holds between kinds stamped the same way, so the first alike picture is
      // one fetched, never itself a copy.
      const auto same = std::find_if(
          pictures_.begin(), pictures_.end(), [&](const PictureDone& earlier) {
            return earlier.kind != PictureKind::kVideo && earlier.address == address &&
                   alike_(earlier.kind, kind);
          });
      if (same != pictures_.end()) picture.copy_of = same->file;
    }
    pictures_.push_back(std::move(picture));
  }
  if (list.error)
    return PlanEnd{ItemOutcome::kFailed, list.error->detail, list.error->cause};
  return std::nullopt;
}

}  // namespace harvest
