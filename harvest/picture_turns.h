// harvest/picture_turns.h: how many products of a run have their pictures in flight at
// once. A run works on more products than that, so that the next products' pages (and
// description pages) are fetched while the pictures of the products in hand download
// and are stamped; a product whose pages are in waits here for its turn to start its
// pictures. Turns go strictly in the order of the job list, and every product takes
// one, at the latest to report its end, so that what a product reports after reading
// its pages (its start, pictures and end) comes in line order whenever a run has a
// single turn, as when products were harvested one after the other.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace harvest {

class PictureTurns {
 public:
  // At most `turns` (at least 1) products hold a turn at once. Once `stop` (may be
  // null) is true, Take stops waiting: a stopped run's lines may never come.
  PictureTurns(std::size_t turns, const std::atomic<bool>* stop);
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

  // Waits until every line before `line` (1-based) has taken its turn and a turn is
  // free, then takes it. Each line takes at most one turn. An empty Turn once the run
  // is stopped. Any thread; the turns must outlive the returned Turn.
  Turn Take(std::size_t line);
  // Takes the turn of `line` when Take would not wait; an empty Turn otherwise.
  Turn TryTake(std::size_t line);

  static constexpr int kStopPollMs = 50;

 private:
  bool Ready(std::size_t line) const { return held_ < turns_ && line == next_line_; }
  void Give();

  const std::size_t turns_;
  const std::atomic<bool>* const stop_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t held_ = 0;
  std::size_t next_line_ = 1;  // the line whose turn comes next
};

}  // namespace harvest
