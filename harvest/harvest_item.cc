#include "harvest/harvest_item.h"

#include <cstdio>
#include <string>
#include <vector>

#include "base/result.h"
#include "harvest/item_line.h"
#include "harvest/product_page.h"
#include "harvest/store_picture.h"
#include "net/fetch_page.h"
#include "net/fetch_raw.h"
#include "text/replace_all.h"

namespace harvest {
namespace {

struct Pass {
  PictureKind kind;
  const PictureList* pictures;
  const char* file_prefix;
};

// Whether a line's mode field lets a pass of `kind` store pictures. The field is
// compared byte for byte with the digits; any other text lets no pass store.
bool Selects(const std::string& mode_field, PictureKind kind) {
  const std::optional<HarvestTarget> target = TargetFromDigit(mode_field);
  if (!target) return false;
  if (*target == HarvestTarget::kAll) return true;
  return (*target == HarvestTarget::kDescription) == (kind == PictureKind::kDesc);
}

std::string PicturePath(const RunState& run, const std::string& item_id,
                        const char* prefix, int number) {
  char name[32];
  std::snprintf(name, sizeof name, "%.3d.jpg", number);
  return run.save_folder + item_id + "/" + prefix + name;
}

class ItemHarvest {
 public:
  ItemHarvest(const RunState& run, std::size_t index) : run_(run), index_(index) {
    end_.line = index + 1;
  }

  ItemEnded Run() {
    try {
      Harvest();
    } catch (const std::exception& thrown) {
      End(ItemOutcome::kFailed, std::string("unexpected failure: ") + thrown.what());
    } catch (...) {
      End(ItemOutcome::kFailed, "unexpected failure");
    }
    run_.observer->OnItemEnd(end_);
    return end_;
  }

 private:
  bool Stopped() const {
    return run_.stop != nullptr && run_.stop->load(std::memory_order_relaxed);
  }

  void End(ItemOutcome outcome, std::string cause) {
    end_.outcome = outcome;
    end_.error = std::move(cause);
  }

  // The fields are read where they are needed, so a line without them fails at the
  // step that needs them, after what came before it.
  const std::string* Field(std::size_t n) const {
    return n < fields_.size() ? &fields_[n] : nullptr;
  }

  void Harvest() {
    fields_ = SplitItemLine(run_.url_list.at(index_));
    ItemStarted started;
    started.line = end_.line;
    if (const std::string* address = Field(0)) started.address = *address;
    if (const std::string* id = Field(2)) started.item_id = *id;
    run_.observer->OnItemStart(started);
    if (!Field(0)) return End(ItemOutcome::kInvalid, "the line holds no address");

    base::Result<std::string> page =
        net::FetchPage(text::ReplaceAll(*Field(0), "https", "http"), true);
    if (!page) return End(ItemOutcome::kFailed, page.error().detail);
    const ProductPage read = ReadLegacyPage(*page);
    const PictureList desc = ReadLegacyDescription(net::FetchRaw(read.desc_url, false));

    if (!Field(1) || !Field(2))
      return End(ItemOutcome::kInvalid, "the address holds no item id (item/<id>/)");
    end_.sequence = *Field(1);
    end_.item_id = *Field(2);
    if (!IsSafeItemId(end_.item_id))
      return End(ItemOutcome::kInvalid, "the item id \"" + end_.item_id +
                                            "\" would name a folder outside the save folder");
    end_.format = read.format;
    run_.observer->OnItemRead(ItemRead{.line = end_.line,
                                       .sequence = end_.sequence,
                                       .item_id = end_.item_id,
                                       .format = read.format});

    const Pass passes[] = {
        {PictureKind::kSku, &read.sku, "[B]SKU_"},
        {PictureKind::kMain, &read.main, "[A]Main_"},
        {PictureKind::kDesc, &desc, "[C]DESC_"},
    };
    for (const Pass& pass : passes) {
      if (!RunPass(pass)) return;
    }
    if (end_.failed > 0)
      return End(ItemOutcome::kPartial, std::to_string(end_.failed) + " pictures failed");
    End(ItemOutcome::kHarvested, "");
  }

  // False when the product ended inside the pass.
  bool RunPass(const Pass& pass) {
    int number = 0;
    for (const std::string& address : pass.pictures->addresses) {
      ++number;  // by position: a failed or unselected picture keeps its number
      const std::string* mode = Field(3);
      if (!mode) {
        End(ItemOutcome::kInvalid, "the line holds no harvest mode");
        return false;
      }
      if (!Selects(*mode, pass.kind)) continue;
      if (Stopped()) {
        End(ItemOutcome::kFailed, "interrupted");
        return false;
      }
      if (stored_total_ + end_.failed >= run_.max_pictures) {
        End(ItemOutcome::kPartial, "more than " + std::to_string(run_.max_pictures) +
                                       " pictures; the rest were not fetched");
        return false;
      }
      StoreOne(pass, number, address);
    }
    if (pass.pictures->error) {
      End(ItemOutcome::kFailed, pass.pictures->error->detail);
      return false;
    }
    return true;
  }

  void StoreOne(const Pass& pass, int number, const std::string& address) {
    PictureDone done;
    done.line = end_.line;
    done.kind = pass.kind;
    done.number = number;
    done.address = address;
    done.file = PicturePath(run_, end_.item_id, pass.file_prefix, number);
    const base::Result<void> stored = StorePicture(PictureRequest{.address = address,
                                                                  .target = done.file,
                                                                  .caption = run_.caption,
                                                                  .reading = run_.reading,
                                                                  .cancel = run_.stop});
    done.stored = stored.has_value();
    if (!stored) done.error = stored.error().detail;
    if (done.stored) {
      ++stored_total_;
      ++(pass.kind == PictureKind::kSku    ? end_.sku
         : pass.kind == PictureKind::kMain ? end_.main
                                           : end_.desc);
    } else {
      ++end_.failed;
    }
    run_.observer->OnPicture(done);
  }

  const RunState& run_;
  const std::size_t index_;
  std::vector<std::string> fields_;
  ItemEnded end_;
  int stored_total_ = 0;
};

}  // namespace

std::optional<ItemEnded> HarvestItem(const RunState& run, std::size_t index) {
  if (run.stop != nullptr && run.stop->load()) return std::nullopt;
  return ItemHarvest(run, index).Run();
}

}  // namespace harvest
