/*
 * Hands out at most turns_ turns at once, in list order within each host. The constructor fixes
 * each line's host and place, so PlaceOf needs no lock; after that, held_ and next_ change only
 * under mutex_. Take waits and TryTake does not, but both check Ready and call TakeReady under one
 * lock. Destroying or replacing a held Turn calls Give, which frees its slot.
 */
#include "harvest/picture_turns.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace harvest {

PictureTurns::PictureTurns(const std::vector<std::size_t>& lines, std::size_t turns,
                           const std::atomic<bool>* stop,
                           const std::vector<std::string>& hosts)
    : turns_(std::max<std::size_t>(1, turns)), stop_(stop) {
  std::unordered_map<std::string, std::size_t> host_index;
  std::vector<std::size_t> count;  // by host: its lines so far
  places_.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Hosts a, b, a give the places (0,0), (1,0) and (0,1); without hosts every name is empty and
    // all lines share index 0.
    const std::string& host = i < hosts.size() ? hosts[i] : std::string();
    const auto [found, added] = host_index.emplace(host, count.size());
    if (added) count.push_back(0);
    places_.emplace(lines[i],
                    Place{.host = found->second, .place = count[found->second]++});
  }
  next_.assign(count.size(), 0);
}

std::optional<PictureTurns::Place> PictureTurns::PlaceOf(std::size_t line) const {
  const auto found = places_.find(line);
  if (found == places_.end()) return std::nullopt;
  return found->second;
}

PictureTurns::Turn PictureTurns::TakeReady(const Place& at) {
  ++held_;
  // Moved on at the taking, not the giving back, so the host's next line can run beside this one.
  ++next_[at.host];
  // The next line may be waiting for this one only, with a turn left for it.
  changed_.notify_all();
  return Turn(this);
}

PictureTurns::Turn::Turn(Turn&& other) noexcept
    : turns_(std::exchange(other.turns_, nullptr)) {}

PictureTurns::Turn& PictureTurns::Turn::operator=(Turn&& other) noexcept {
  if (this != &other) {
    if (turns_) turns_->Give();
    turns_ = std::exchange(other.turns_, nullptr);
  }
  return *this;
}

PictureTurns::Turn::~Turn() {
  if (turns_) turns_->Give();
}

PictureTurns::Turn PictureTurns::Take(std::size_t line) {
  const std::optional<Place> at = PlaceOf(line);
  if (!at) return Turn();
  std::unique_lock lock(mutex_);
  while (!Ready(*at)) {
    if (stop_ && stop_->load()) return Turn();
    // Setting the stop flag notifies nobody, so the wait is bounded to look at it again.
    changed_.wait_for(lock, std::chrono::milliseconds(kStopPollMs));
  }
  return TakeReady(*at);
}

PictureTurns::Turn PictureTurns::TryTake(std::size_t line) {
  const std::optional<Place> at = PlaceOf(line);
  if (!at) return Turn();
  const std::lock_guard lock(mutex_);
  if (!Ready(*at)) return Turn();
  return TakeReady(*at);
}

void PictureTurns::Give() {
  {
    const std::lock_guard lock(mutex_);
    --held_;
  }
  // Wakes all, since a single woken waiter might not be the line whose place is next.
  changed_.notify_all();
}

}  // namespace harvest
