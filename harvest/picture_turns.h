// harvest/picture_turns.h: how many products of a run have their pictures in flight at
// once. A run works on more products than that, so that the next products' pages (and
// description pages) are fetched while the pictures of the products in hand download
// and are stamped; a product whose pages are in waits here for its turn to start its
// pictures. The products of one host take their turns strictly in the run's order (the
// job list's order, without the lines that are no product), and every product takes
// one, at the latest to report its end, so that what a product reports after reading
// its pages (its start, pictures and end) comes in line order whenever a run has a
// single turn and a single host, as when products were harvested one after the other.
// Products on different hosts do not wait for each other's turns: a host that takes
// connections and never answers holds its own products' pages, not the turns of the
// products listed after them on hosts that answer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace harvest {

class PictureTurns {
 public:
  // The products are the job-list lines `lines` (1-based), in the order they take
  // their turns. `hosts`, when not empty, names each line's host (same size as
  // `lines`): a line waits only for the earlier lines of its own host; when empty, all
  // lines are of one host. At most `turns` (at least 1) of them hold a turn at once.
  // Once `stop` (may be null) is true, Take stops waiting: a stopped run's lines may
  // never come.
  PictureTurns(const std::vector<std::size_t>& lines, std::size_t turns,
               const std::atomic<bool>* stop, const std::vector<std::string>& hosts = {});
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

  // Waits until every product line of its host before `line` has taken its turn and a
  // turn is free, then takes it. Each line takes at most one turn. An empty Turn once the
  // run is stopped, and at once for a line that is not among the products. Any thread;
  // the turns must outlive the returned Turn.
  Turn Take(std::size_t line);
  // Takes the turn of `line` when Take would not wait; an empty Turn otherwise.
  Turn TryTake(std::size_t line);

  static constexpr int kStopPollMs = 50;

 private:
  // A line's host, by its index in next_, and its place among that host's products.
  struct Place {
    std::size_t host = 0;
    std::size_t place = 0;
  };
  bool Ready(const Place& at) const {
    return held_ < turns_ && at.place == next_[at.host];
  }
  // None for a line that is no product.
  std::optional<Place> PlaceOf(std::size_t line) const;
  // Under the lock, when Ready(at).
  Turn TakeReady(const Place& at);
  void Give();

  const std::size_t turns_;
  const std::atomic<bool>* const stop_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t held_ = 0;
  std::unordered_map<std::size_t, Place> places_;  // line -> place
  std::vector<std::size_t> next_;  // by host: the place whose turn comes next
};

}  // namespace harvest
