// imaging/decode_budget.h: a process-wide bound on the memory that pictures being
// decoded and re-encoded hold at once. Fifteen pool threads that each meet a
// picture needing most of a gigabyte would otherwise ask for all of it together and
// get the process killed; with the budget they take turns.
//
// A picture reserves what its header says it will need before any large buffer is
// allocated, and holds the reservation until its stamped copy is written. Requests
// are served in the order they arrive, so a large one is not starved by a stream of
// small ones; a request larger than the whole budget is cut to the whole budget, so
// it runs once nothing else holds any (alone, and then beyond the bound: the pixel
// bound keeps that finite).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace imaging {

// 1 GiB: a 100-megapixel progressive JPEG (the largest picture any decoder accepts)
// needs about 0.9 GB to decode, while a run's ordinary product pictures (a few
// megapixels, tens of megabytes each) all fit beside each other.
inline constexpr std::uint64_t kDecodeBudgetBytes = 1ull << 30;

// Thread-safe: any thread may reserve and release.
class DecodeBudget {
 public:
  explicit DecodeBudget(std::uint64_t capacity_bytes);
  DecodeBudget(const DecodeBudget&) = delete;
  DecodeBudget& operator=(const DecodeBudget&) = delete;

  // Bytes held until destroyed (or moved from). Must not outlive its budget.
  class Reservation {
   public:
    Reservation() = default;
    Reservation(Reservation&& other) noexcept;
    Reservation& operator=(Reservation&& other) noexcept;
    ~Reservation();
    std::uint64_t bytes() const { return bytes_; }

   private:
    friend class DecodeBudget;
    Reservation(DecodeBudget* budget, std::uint64_t bytes)
        : budget_(budget), bytes_(bytes) {}
    DecodeBudget* budget_ = nullptr;
    std::uint64_t bytes_ = 0;
  };

  // Blocks until `bytes` (cut to the capacity) fit beside what others hold and every
  // earlier request has been served. A thread must not ask while it holds a
  // reservation of this budget: it could wait for itself.
  Reservation Reserve(std::uint64_t bytes);

  std::uint64_t capacity() const { return capacity_; }
  // What reservations hold now, and how many requests wait; for tests and reports.
  std::uint64_t Held() const;
  std::size_t Waiting() const;

 private:
  void Release(std::uint64_t bytes);

  const std::uint64_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t held_ = 0;
  std::uint64_t next_ticket_ = 0;  // handed to the next request
  std::uint64_t serving_ = 0;      // the ticket whose turn it is
};

// The budget every stamping in this process shares, of kDecodeBudgetBytes.
DecodeBudget& SharedDecodeBudget();

}  // namespace imaging
