// harvest/picture_turns.h: how many products of a run have their pictures in flight at
// once. A run works on more products than that, so that the next products' pages (and
// description pages) are fetched while the pictures of the products in hand download
// and are stamped; a product whose pages are in waits here for its turn to start its
// pictures. Turns go strictly in the order of the run's products (the job list's order,
// without the lines that are no product), and every product takes one, at the latest
// to report its end, so that what a product reports after reading its pages (its
// start, pictures and end) comes in line order whenever a run has a single turn, as
// when products were harvested one after the other.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace harvest {

class PictureTurns {
 public:
  // The products are the job-list lines `lines` (1-based), in the order they take
  // their turns. At most `turns` (at least 1) of them hold a turn at once. Once `stop`
  // (may be null) is true, Take stops waiting: a stopped run's lines may never come.
  PictureTurns(const std::vector<std::size_t>& lines, std::size_t turns,
               const std::atomic<bool>* stop);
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

  // Waits until every product line before `line` has taken its turn and a turn is
  // free, then takes it. Each line takes at most one turn. An empty Turn once the run
  // is stopped, and at once for a line that is not among the products. Any thread; the
  // turns must outlive the returned Turn.
  Turn Take(std::size_t line);
  // Takes the turn of `line` when Take would not wait; an empty Turn otherwise.
  Turn TryTake(std::size_t line);

  static constexpr int kStopPollMs = 50;

 private:
  bool Ready(std::size_t position) const { return held_ < turns_ && position == next_; }
  // The line's place among the products; none for a line that is no product.
  std::optional<std::size_t> Position(std::size_t line) const;
  void Give();

  const std::size_t turns_;
  const std::atomic<bool>* const stop_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t held_ = 0;
  std::unordered_map<std::size_t, std::size_t> positions_;  // line -> place
  std::size_t next_ = 0;  // the place whose turn comes next
};

}  // namespace harvest
