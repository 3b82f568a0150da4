/*
 * Hands out parts of a byte budget to threads that block until theirs is granted. Reserve queues a
 * request and sleeps until Turn picks it and it fits; the Reservation it returns calls Release
 * when destroyed, which wakes the waiters to look again. One mutex guards the queue, the held
 * total and both per-product maps, and Turn, WithinShare and Granted rely on their caller holding
 * it.
 */
#include "imaging/decode_budget.h"

#include <algorithm>
#include <utility>

namespace imaging {

// A capacity of 0 would cut every request to 0 bytes and bound nothing, so it becomes 1.
DecodeBudget::DecodeBudget(std::uint64_t capacity_bytes)
    : capacity_(std::max<std::uint64_t>(capacity_bytes, 1)) {}

DecodeBudget::Reservation::Reservation(Reservation&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)),
      bytes_(std::exchange(other.bytes_, 0)),
      product_(std::exchange(other.product_, 0)) {}

DecodeBudget::Reservation& DecodeBudget::Reservation::operator=(
    Reservation&& other) noexcept {
  if (this != &other) {
    // The right-hand side is already granted here, so replacing a held 30 with a fresh 20 first
    // needs room for 50.
    if (budget_ != nullptr) budget_->Release(bytes_, product_);
    budget_ = std::exchange(other.budget_, nullptr);
    bytes_ = std::exchange(other.bytes_, 0);
    product_ = std::exchange(other.product_, 0);
  }
  return *this;
}

DecodeBudget::Reservation::~Reservation() {
  if (budget_ != nullptr) budget_->Release(bytes_, product_);
}

// With a capacity of 100, a product holding 40 may add 10 but not 20; one holding nothing may take
// any size.
bool DecodeBudget::WithinShare(const Request& request) const {
  if (request.product == 0) return true;
  const auto held = held_by_.find(request.product);
  return held == held_by_.end() ||
         held->second + request.bytes <= capacity_ / kProductShareDivisor;
}

std::uint64_t DecodeBudget::Granted(std::uint64_t product) const {
  const auto found = granted_.find(product);
  return found == granted_.end() ? 0 : found->second;
}

const DecodeBudget::Request* DecodeBudget::Turn() const {
  const Request* turn = nullptr;
  std::uint64_t turn_granted = 0;
  for (const Request* request : waiting_) {
    // Tested before the overtaken count, so a request past its product's share is skipped however
    // often others passed it.
    if (!WithinShare(*request)) continue;
    if (request->overtaken >= kMaxOvertakes) return request;
    // Strictly fewer: among equals the earlier request keeps the turn.
    const std::uint64_t granted = Granted(request->product);
    if (turn == nullptr || granted < turn_granted) {
      turn = request;
      turn_granted = granted;
    }
  }
  return turn;
}

DecodeBudget::Reservation DecodeBudget::Reserve(std::uint64_t bytes,
                                                std::uint64_t product) {
  bytes = std::min(bytes, capacity_);
  std::unique_lock<std::mutex> lock(mutex_);
  Request request{bytes, product};
  waiting_.push_back(&request);
  changed_.wait(lock, [&] { return Turn() == &request && held_ + bytes <= capacity_; });
  // Looked up only after the wait, since other grants may have shifted the queue meanwhile.
  const auto mine = std::find(waiting_.begin(), waiting_.end(), &request);
  for (auto earlier = waiting_.begin(); earlier != mine; ++earlier)
    ++(*earlier)->overtaken;
  waiting_.erase(mine);
  held_ += bytes;
  granted_[product] += bytes;
  held_by_[product] += bytes;
  // The next in turn may fit beside this one.
  changed_.notify_all();
  return Reservation(this, bytes, product);
}

void DecodeBudget::Release(std::uint64_t bytes, std::uint64_t product) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ -= bytes;
    if (const auto held = held_by_.find(product); held != held_by_.end()) {
      held->second -= bytes;
      if (held->second == 0) held_by_.erase(held);
    }
    // An idle budget forgets what it granted, so that the products of a later run
    // start even, and the record stays as small as one run's products.
    if (held_ == 0 && waiting_.empty()) granted_.clear();
  }
  // Each waiter waits for its own turn, so waking just one could pick the wrong thread and leave
  // the right one asleep.
  changed_.notify_all();
}

std::uint64_t DecodeBudget::Held() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return held_;
}

std::size_t DecodeBudget::Waiting() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return waiting_.size();
}

DecodeBudget& SharedDecodeBudget() {
  static DecodeBudget budget(kDecodeBudgetBytes);
  return budget;
}

}  // namespace imaging
