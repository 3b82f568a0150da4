// harvest/item_pictures.h: one product's pictures stored: the plan of what its page and
// description name, the flight that downloads and stamps them several at once, the
// product's turn among the run's products, its folder and its byte bound, and the
// product's outcome once the pictures are in.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "harvest/description_check.h"
#include "harvest/item_line.h"
#include "harvest/picture_plan.h"
#include "harvest/picture_turns.h"
#include "harvest/pictures_in_flight.h"
#include "harvest/product_bytes.h"
#include "harvest/product_page.h"
#include "harvest/product_repeat.h"
#include "harvest/run_events.h"
#include "harvest/run_state.h"
#include "imaging/stamp_caption.h"
#include "net/transfer_options.h"

namespace harvest {

// Used by the product's thread only; every reference outlives it. Its end waits for
// whatever it still has in flight, and then gives the product's turn back.
class ItemPictures {
 public:
  // `end`: the product's end event, which the pictures count into and end. `repeat`:
  // the product's record, when the run keeps one; read as each picture is planned and
  // stored.
  ItemPictures(const RunState& run, const net::TransferOptions& transfer,
               const ItemLine& line, ItemEnded& end,
               std::optional<ProductRepeat>& repeat);
  ~ItemPictures();
  ItemPictures(const ItemPictures&) = delete;
  ItemPictures& operator=(const ItemPictures&) = delete;

  // Whether the product holds its turn among the run's products (see PictureTurns),
  // taking it first; `wait`: until it comes. A stopped run goes on without.
  bool HoldTurn(bool wait);

  // With more than one connection a product's SKU and main pictures start while its
  // description page is fetched, when a turn is free; with one, the requests keep the
  // legacy order. Only when the line names the item's folder: otherwise the product
  // ends invalid once both pages are in, without a picture.
  void StartPagePictures(const ProductPage& page);

  // Reports the product read, stores every picture the line's mode selects (those
  // StartPagePictures started included; a dry run only reports them) and ends the
  // product: harvested, or partial, failed or invalid with the cause.
  // `desc`: what the description page gave; its failure ends the product partial, or
  // blocked when the robot check came in its place. `unread`: why the kinds the page's
  // format does not carry were not read; a kind the mode asks for among them ends the
  // product partial with that cause.
  void Store(const ProductPage& page, const DescriptionReading& desc,
             const base::Error& unread);

  // Every picture and the video planned, in page order, those stored or kept marked so;
  // empty before the plan is made. After Store.
  std::vector<PictureDone> Files() const;
  // The page's SKU values, each with the file its picture was stored under (or kept
  // in); the file is empty for a picture not stored. After Store.
  std::vector<VariantFile> Variants(const ProductPage& page) const;

 private:
  PicturePlan& Plan();
  void WarmUpHosts(const ProductPage& page);
  std::vector<std::string> RemoveDropped(PicturePlan& plan,
                                         const DescriptionReading& desc);
  void StartPlanned();
  base::Result<void> Ready();
  base::Result<std::unique_ptr<StagedPicture>> Stage(std::size_t index);
  base::Result<void> Copy(std::size_t index, std::size_t source);
  int& Count(PictureKind kind);
  void Report(std::size_t index, const base::Result<void>& stored);
  // Copies a stored picture's notes into its event and the product's end.
  void Note(PictureDone& done, const imaging::StampNotes& notes);

  const RunState& run_;
  const net::TransferOptions& transfer_;
  const ItemLine& line_;
  ItemEnded& end_;
  std::optional<ProductRepeat>& repeat_;
  std::optional<PicturePlan> plan_;  // made once the line's item id is known
  std::size_t flown_ = 0;            // planned pictures handed to flight_
  // Shared by the product's pictures, which count what they store.
  ProductBytes bytes_;
  // What each picture's Finish tells, by its index; a deque, so that a picture's entry
  // stays where it is while later ones are added.
  std::deque<StoredPicture> stored_;
  // Set when the save folder ran short of room before a picture could start.
  bool out_of_room_ = false;
  // Why the product's folder cannot be made; empty once it is there. Set before the
  // first picture starts.
  std::optional<std::string> folder_failure_;
  base::CauseCode folder_cause_;
  base::CauseCode first_picture_cause_;  // of the first picture not stored
  // Set when the product stops before a picture starts: out of room, or its bytes'
  // bound reached. The flight reads it.
  std::atomic<bool> halted_{false};
  PictureTurns::Turn turn_;  // given back after the flight has ended
  // Last: it is the first to go, and its end waits for whatever it still has in
  // flight, whose callbacks use the members above.
  std::unique_ptr<PicturesInFlight> flight_;
};

}  // namespace harvest
