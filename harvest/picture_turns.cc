/*
 * Hands out turns in the order of the given lines, with a limit on how many are held at once.
 * next_ grows with each turn taken and held_ falls again when a Turn ends; both change under
 * mutex_. Each change wakes all waiters, because only the line at next_ can go on.
 */
#include "harvest/picture_turns.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace harvest {

// At least one turn, since with 0 Ready would never be true.
PictureTurns::PictureTurns(const std::vector<std::size_t>& lines, std::size_t turns,
                           const std::atomic<bool>* stop)
    : turns_(std::max<std::size_t>(1, turns)), stop_(stop) {
  positions_.reserve(lines.size());
  for (std::size_t place = 0; place < lines.size(); ++place)
    positions_.emplace(lines[place], place);
}

// Needs no lock: positions_ is filled in the constructor and only read afterwards.
std::optional<std::size_t> PictureTurns::Position(std::size_t line) const {
  const auto found = positions_.find(line);
  if (found == positions_.end()) return std::nullopt;
  return found->second;
}

// Emptying the source leaves one owner, so the turn is given back once.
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
  const std::optional<std::size_t> position = Position(line);
  if (!position) return Turn();
  std::unique_lock lock(mutex_);
  while (!Ready(*position)) {
    // Tested after Ready, so a line whose turn is free still gets it in a stopped run.
    if (stop_ && stop_->load()) return Turn();
    // Setting `stop` notifies nobody here, so the wait must end by itself to see it.
    changed_.wait_for(lock, std::chrono::milliseconds(kStopPollMs));
  }
  ++held_;
  ++next_;
  // The next line may be waiting for this one only, with a turn left for it.
  changed_.notify_all();
  return Turn(this);
}

PictureTurns::Turn PictureTurns::TryTake(std::size_t line) {
  const std::optional<std::size_t> position = Position(line);
  if (!position) return Turn();
  const std::lock_guard lock(mutex_);
  if (!Ready(*position)) return Turn();
  ++held_;
  ++next_;
  changed_.notify_all();
  return Turn(this);
}

void PictureTurns::Give() {
  {
    const std::lock_guard lock(mutex_);
    --held_;
  }
  changed_.notify_all();
}

}  // namespace harvest
