#include "harvest/picture_turns.h"

#include <algorithm>
#include <utility>

namespace harvest {

PictureTurns::PictureTurns(std::size_t turns) : turns_(std::max<std::size_t>(1, turns)) {}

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
  std::unique_lock lock(mutex_);
  waiting_.insert(line);
  changed_.wait(lock, [&] { return held_ < turns_ && *waiting_.begin() == line; });
  waiting_.erase(line);
  ++held_;
  // The next lowest line may find a turn left too.
  if (held_ < turns_ && !waiting_.empty()) changed_.notify_all();
  return Turn(this);
}

PictureTurns::Turn PictureTurns::TryTake() {
  const std::lock_guard lock(mutex_);
  if (held_ >= turns_ || !waiting_.empty()) return Turn();
  ++held_;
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
