#include "imaging/decode_budget.h"

#include <algorithm>
#include <utility>

namespace imaging {

DecodeBudget::DecodeBudget(std::uint64_t capacity_bytes)
    : capacity_(std::max<std::uint64_t>(capacity_bytes, 1)) {}

DecodeBudget::Reservation::Reservation(Reservation&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)),
      bytes_(std::exchange(other.bytes_, 0)) {}

DecodeBudget::Reservation& DecodeBudget::Reservation::operator=(
    Reservation&& other) noexcept {
  if (this != &other) {
    if (budget_ != nullptr) budget_->Release(bytes_);
    budget_ = std::exchange(other.budget_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
  }
  return *this;
}

DecodeBudget::Reservation::~Reservation() {
  if (budget_ != nullptr) budget_->Release(bytes_);
}

DecodeBudget::Reservation DecodeBudget::Reserve(std::uint64_t bytes) {
  bytes = std::min(bytes, capacity_);
  std::unique_lock<std::mutex> lock(mutex_);
  const std::uint64_t ticket = next_ticket_++;
  changed_.wait(lock, [&] { return ticket == serving_ && held_ + bytes <= capacity_; });
  held_ += bytes;
  ++serving_;
  // The next in line may fit beside this one.
  changed_.notify_all();
  return Reservation(this, bytes);
}

void DecodeBudget::Release(std::uint64_t bytes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ -= bytes;
  }
  changed_.notify_all();
}

std::uint64_t DecodeBudget::Held() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

std::size_t DecodeBudget::Waiting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::size_t(next_ticket_ - serving_);
}

DecodeBudget& SharedDecodeBudget() {
  static DecodeBudget budget(kDecodeBudgetBytes);
  return budget;
}

}  // namespace imaging
