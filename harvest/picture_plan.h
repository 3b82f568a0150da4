// harvest/picture_plan.h: which pictures of a product are stored and under which names.
// A line's harvest mode selects the passes (SKU, main, description); each selected
// picture is named by its pass and its position on the page; the run's picture bound
// ends the plan. Pure: no network, no files, any thread.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "harvest/file_naming.h"
#include "base/system_path.h"
#include "harvest/product_page.h"
#include "harvest/run_events.h"

namespace harvest {

// Whether a line's mode field lets a pass of `kind` store pictures. The field is
// compared byte for byte with the digits; any other text lets no pass store.
bool SelectsKind(const std::string& mode_field, PictureKind kind);

// The start of a picture file's name by its kind: "[B]SKU_", "[A]Main_", "[C]DESC_",
// "[D]VIDEO_" (the design's names).
const char* PicturePrefix(PictureKind kind);

// "<save_folder><item_id>/<prefix><number>.jpg", the number in three digits at least;
// the video's is ".mp4".
base::SystemPath PicturePath(const base::SystemPath& save_folder,
                             const std::string& item_id, PictureKind kind, int number);

// How a product ends when its plan ends early.
struct PlanEnd {
  ItemOutcome outcome;
  std::string cause;
  base::CauseCode code = {};
};

// Whether the picture of `kind` at `address`, to be stored as `file`, is already stored
// from an earlier run and so is left out of the plan.
using KeepsPicture = std::function<bool(const base::SystemPath& file,
                                        const std::string& address, PictureKind kind)>;

// The plan of one product, built pass by pass in page order.
class PicturePlan {
 public:
  // `mode` is the line's mode field, null when the line has none. `save_folder` ends
  // in "/".
  PicturePlan(std::size_t line, const std::string* mode, base::SystemPath save_folder,
              std::string item_id, int max_pictures);

  // Leaves out, from the passes added after this call, each selected picture `keeps`
  // holds as stored; they count towards no bound and are listed in kept().
  void KeepStored(KeepsPicture keeps) { keeps_ = std::move(keeps); }

  // Plans, from the passes added after this call, only the first `count(kind)` pictures
  // of each kind on the page (0: all); the others are left out in silence, as the seller
  // asked.
  void KeepFirst(std::function<int(PictureKind)> count) { first_ = std::move(count); }

  // Plans, in the passes added after this call, a picture whose address a picture
  // planned before it has (the addresses compared as the page reader gave them) as a
  // copy of the first such picture (PictureDone::copy_of), when `alike(earlier kind,
  // this kind)` says the two kinds are stamped alike (an equivalence: reflexive,
  // symmetric, transitive). A video is never a copy, nor is a copy made of a picture
  // kept as stored.
  using StampedAlike = std::function<bool(PictureKind, PictureKind)>;
  void CopyRepeats(StampedAlike alike) { alike_ = std::move(alike); }

  // Names the files of the passes added after this call by `naming` (FileName), the
  // design's names by default.
  void NameFiles(FileNaming naming) { naming_ = naming; }

  // Adds the SKU and then the main pictures the mode selects; a second call adds
  // nothing.
  void AddPagePasses(const ProductPage& page);
  // Adds the description pictures the mode selects, unless the plan has ended.
  void AddDescriptionPass(const PictureList& desc);
  // Adds the product's video when the mode selects it and the plan has not ended;
  // empty: none. The picture bound does not count it. Today's reading only.
  void AddVideoPass(const std::string& video_url);

  // Every picture planned, in page order, none stored yet. Numbers count by position
  // in the pass: an unselected picture keeps its number. A line without a mode ends
  // the plan invalid at its first picture; a picture past `max_pictures` ends it
  // partial there; a list that failed to read ends it failed after its pictures.
  std::vector<PictureDone>& pictures() { return pictures_; }
  const std::vector<PictureDone>& pictures() const { return pictures_; }
  const std::optional<PlanEnd>& ended() const { return ended_; }
  // The selected pictures left out as already stored, in page order.
  const std::vector<PictureDone>& kept() const { return kept_; }

 private:
  // `values`: what each picture of the list shows, when the page names it.
  std::optional<PlanEnd> AddPass(PictureKind kind, const PictureList& list,
                                 const std::vector<SkuValue>* values = nullptr);

  const std::size_t line_;
  const std::string* const mode_;
  const base::SystemPath save_folder_;
  const std::string item_id_;
  const int max_pictures_;
  KeepsPicture keeps_;
  std::function<int(PictureKind)> first_;
  StampedAlike alike_;
  FileNaming naming_;
  int main_count_ = 0;  // the main pictures the page passes plan, for the shops' order
  std::vector<PictureDone> pictures_;
  std::vector<PictureDone> kept_;
  std::optional<PlanEnd> ended_;
  bool page_planned_ = false;
};

}  // namespace harvest
