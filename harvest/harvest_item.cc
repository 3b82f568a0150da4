#include "harvest/harvest_item.h"

#include <exception>
#include <optional>
#include <string>

#include "harvest/item_checks.h"
#include "harvest/item_end.h"
#include "harvest/item_pictures.h"
#include "harvest/product_address.h"
#include "harvest/product_facts.h"
#include "harvest/product_folder.h"
#include "harvest/product_page_fetch.h"
#include "harvest/product_repeat.h"
#include "net/transfer_loop.h"

namespace harvest {
namespace {

// The current reading's transfers: the run's options, a desktop browser's agent, the
// run's stop, and the pages on the connections of the run's transfer loop.
net::TransferOptions CurrentTransfer(const RunState& run) {
  net::TransferOptions options = run.transfer;
  options.browser_agent = true;
  options.cancel = run.stop;
  options.loop = run.loop ? run.loop : &net::TransferLoop::Shared();
  return options;
}

// The legacy reading's transfers: the defaults, its stall rule without today's minimum
// speed, and the run's stop.
net::TransferOptions LegacyTransfer(const RunState& run) {
  net::TransferOptions options;
  options.minimum_speed.on = false;
  options.cancel = run.stop;
  return options;
}

// One product's way: its line's checks, its pages, its pictures, and its end event,
// reported whatever happened on the way.
class ItemHarvest {
 public:
  ItemHarvest(const RunState& run, const ItemLine& line, std::size_t number)
      : run_(run),
        line_(line),
        transfer_(run.reading == Reading::kCurrent ? CurrentTransfer(run)
                                                   : LegacyTransfer(run)),
        pages_(run, transfer_, end_),
        pictures_(run, transfer_, line, end_, repeat_) {
    end_.line = number;
  }

  ItemEnded Run() {
    try {
      Harvest();
    } catch (const std::bad_alloc&) {
      EndItem(end_, ItemOutcome::kFailed, "unexpected failure: out of memory",
              base::Cause::kOutOfMemory);
    } catch (const std::exception& thrown) {
      EndItem(end_, ItemOutcome::kFailed,
              std::string("unexpected failure: ") + thrown.what());
    } catch (...) {
      EndItem(end_, ItemOutcome::kFailed, "unexpected failure");
    }
    if (page_) {
      end_.variants = pictures_.Variants(*page_);
      end_.video_url = page_->video_url;
    }
    if (repeat_ && !run_.dry_run) {
      (void)repeat_->Finish(end_.outcome, end_.error, end_.missing);
      WriteFacts();
      RemoveFolderIfEmpty(run_.save_folder + end_.item_id);
    }
    // A product that ends before its pictures reports in its turn too.
    pictures_.HoldTurn(true);
    run_.observer->OnItemEnd(end_);
    return end_;
  }

 private:
  void Harvest() {
    run_.observer->OnItemStart(ItemStarted{.line = end_.line,
                                           .address = line_.address.value_or(""),
                                           .item_id = line_.item_id.value_or("")});
    if (run_.out_of_room->load()) return EndOutOfRoom(end_, run_);
    if (!CheckLine(line_, end_)) return;
    if (run_.reading == Reading::kCurrent) return HarvestCurrent();

    // The legacy reading fetches both pages before it looks for the item id.
    const ProductPage* page = pages_.ReadLegacy(*line_.address);
    if (!page) return;
    pictures_.StartPagePictures(*page);
    const DescriptionReading desc{.pictures = pages_.ReadLegacyDescription(*page),
                                  .failure = std::nullopt};
    if (!CheckItemId(line_, Reading::kLegacy, end_)) return;
    end_.sequence = *line_.sequence;
    end_.item_id = *line_.item_id;
    pictures_.Store(*page, desc, {});
  }

  // The current reading: today's formats beside the legacy one, the robot check and the
  // 404 page told apart. Unlike the legacy reading it checks the line's fields before the
  // fetch, since a page whose pictures have no folder to go to is not worth a request
  // that counts towards the marketplace's limits.
  void HarvestCurrent() {
    if (!CheckItemId(line_, Reading::kCurrent, end_)) return;
    end_.sequence = *line_.sequence;
    end_.item_id = *line_.item_id;
    if (line_.same_product_as) {
      end_.same_as = *line_.same_product_as;
      return EndItem(end_, ItemOutcome::kSkipped,
                     "the same product as line " + std::to_string(end_.same_as),
                     base::Cause::kSameProduct);
    }
    const std::string& address = *line_.address;
    // A dry run reads the record as a run would, and writes nothing.
    repeat_.emplace(RepeatedProduct{
        .folder = run_.save_folder + end_.item_id + "/",
        .address = address,
        .mode = line_.mode.value_or(""),
        .caption = run_.picture_recipe.empty() ? run_.caption : run_.picture_recipe,
        .rule = run_.repeat});
    if (!NeedsHarvest(repeat_ ? &*repeat_ : nullptr, end_)) return;
    const std::string host = AddressHost(address);
    if (!HostOpen(*run_.blocked_hosts, host, end_)) return;
    // Nor does a product wait for its page's turn on a host that no longer answers.
    if (run_.host_breaker->Down(address))
      return EndItem(end_, ItemOutcome::kFailed, HostBreaker::DownError(address));
    // The spacing between pages of one host; a block that arrived meanwhile holds this
    // page back too.
    if (!run_.pacer->AwaitTurn(address)) return EndStopped(end_);
    if (!HostOpen(*run_.blocked_hosts, host, end_)) return;

    const ProductPage* page = pages_.ReadCurrent(address, host);
    if (!page) return;
    page_ = page;
    pictures_.StartPagePictures(*page);
    const DescriptionReading desc = pages_.ReadDescription(*page, line_.mode);
    pictures_.Store(*page, desc, pages_.UnreadCause());
  }

  // The product's facts beside its record, once something of it is stored. A folder
  // that cannot take them keeps its pictures: the facts are a convenience.
  void WriteFacts() const {
    if (!page_ || end_.sku + end_.main + end_.desc + end_.video == 0) return;
    (void)WriteProductFacts(run_.save_folder + end_.item_id + "/",
                            ProductFacts{.item_id = end_.item_id,
                                         .address = line_.address.value_or(""),
                                         .title = end_.title,
                                         .variants = end_.variants,
                                         .files = pictures_.Files(),
                                         .video_url = end_.video_url});
  }

  const RunState& run_;
  const ItemLine& line_;
  // The classic defaults in the legacy reading.
  const net::TransferOptions transfer_;
  ItemEnded end_;
  // The current reading's record of the product, once its folder is known.
  std::optional<ProductRepeat> repeat_;
  ProductPageFetch pages_;
  // The current reading's page once read; it lives in pages_.
  const ProductPage* page_ = nullptr;
  // Last: its end waits for the pictures still in flight, which use the members above.
  ItemPictures pictures_;
};

}  // namespace

std::optional<ItemEnded> HarvestItem(const RunState& run, std::size_t index) {
  if (run.Stopped()) return std::nullopt;
  return ItemHarvest(run, run.items.at(index), index + 1).Run();
}

}  // namespace harvest
