// harvest/picture_turns.h: how many products of a run have their pictures in flight at
// once. A run works on more products than that, so that the next products' pages (and
// description pages) are fetched while the pictures of the products in hand download
// and are stamped; a product whose pages are in waits here for its turn to start its
// pictures. Turns go to the waiting product with the lowest line first, so that the
// products end close to the order of the job list.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <set>

namespace harvest {

class PictureTurns {
 public:
  // At most `turns` (at least 1) products hold a turn at once.
  explicit PictureTurns(std::size_t turns);
  PictureTurns(const PictureTurns&) = delete;
  PictureTurns& operator=(const PictureTurns&) = delete;

  // A turn held by one product; its end gives the turn back.
  class Turn {
   public:
    Turn() = default;
    Turn(Turn&& other) noexcept;
    Turn& operator=(Turn&& other) noexcept;
    ~Turn();
    explicit operator bool() const { return turns_ != nullptr; }

   private:
    friend class PictureTurns;
    explicit Turn(PictureTurns* turns) : turns_(turns) {}
    PictureTurns* turns_ = nullptr;
  };

  // Waits until a turn is free and no product with a lower `line` waits, then takes it.
  // Any thread; the turns must outlive the returned Turn.
  Turn Take(std::size_t line);
  // Takes a turn when one is free and nobody waits; an empty Turn otherwise. Never
  // waits.
  Turn TryTake();

 private:
  void Give();

  const std::size_t turns_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t held_ = 0;
  std::set<std::size_t> waiting_;  // the lines of the products in Take
};

}  // namespace harvest
