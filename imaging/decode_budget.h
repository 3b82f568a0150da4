// imaging/decode_budget.h: a process-wide bound on the memory that pictures being
// decoded and re-encoded hold at once. Fifteen pool threads that each meet a
// picture needing most of a gigabyte would otherwise ask for all of it together and
// get the process killed; with the budget they take turns.
//
// A picture reserves what its header says it will need before any large buffer is
// allocated, and holds the reservation until its stamped copy is written. Each
// request names the product it belongs to, and the turn goes to the product that has
// been granted the fewest bytes since the budget was last idle, a product's own
// requests in the order they arrive: one product's huge pictures cannot keep the
// others' ordinary ones waiting behind them. Only the request whose turn it is may
// be granted, once it fits, so a large one is not starved by a stream of small ones
// that would fit beside what is held; and a request that others have overtaken
// kMaxOvertakes times takes the turn whatever its product was granted. A request
// larger than the whole budget is cut to the whole budget, so it runs once nothing
// else holds any (alone, and then beyond the bound: the pixel bound keeps that
// finite). And no product holds more than kProductShare of the budget at once, unless
// it holds nothing else: one product of many large pictures never leaves the others'
// ordinary ones without room. A product's request past its share waits, and the turn
// passes it by meanwhile.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace imaging {

// 1 GiB: a 100-megapixel progressive JPEG (the largest picture any decoder accepts)
// needs about 0.9 GB to decode, while a run's ordinary product pictures (a few
// megapixels, tens of megabytes each) all fit beside each other.
inline constexpr std::uint64_t kDecodeBudgetBytes = 1ull << 30;

// How often a waiting request may be overtaken by later ones of products granted less.
inline constexpr int kMaxOvertakes = 64;

// The most of the budget one product (other than 0) holds beside its other requests,
// as a fraction 1 / kProductShareDivisor.
inline constexpr std::uint64_t kProductShareDivisor = 2;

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
    Reservation(DecodeBudget* budget, std::uint64_t bytes, std::uint64_t product)
        : budget_(budget), bytes_(bytes), product_(product) {}
    DecodeBudget* budget_ = nullptr;
    std::uint64_t bytes_ = 0;
    std::uint64_t product_ = 0;
  };

  // Blocks until it is this request's turn (see above) and `bytes` (cut to the
  // capacity) fit beside what others hold. `product` names the product the picture
  // belongs to, any number that is the same for all its pictures; requests that name
  // none share 0, which no share bounds. A thread must not ask while it holds a
  // reservation of this budget: it could wait for itself.
  Reservation Reserve(std::uint64_t bytes, std::uint64_t product = 0);

  std::uint64_t capacity() const { return capacity_; }
  // What reservations hold now, and how many requests wait; for tests and reports.
  std::uint64_t Held() const;
  std::size_t Waiting() const;

 private:
  struct Request {
    std::uint64_t bytes;
    std::uint64_t product;
    int overtaken = 0;
  };

  void Release(std::uint64_t bytes, std::uint64_t product);
  // The waiting request whose turn it is, among those within their product's share;
  // null when none is. With mutex_ held.
  const Request* Turn() const;
  bool WithinShare(const Request& request) const;
  std::uint64_t Granted(std::uint64_t product) const;

  const std::uint64_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t held_ = 0;
  std::vector<Request*> waiting_;  // in the order of arrival; each on its waiter's stack
  // Bytes granted per product since nothing was last held or waiting.
  std::unordered_map<std::uint64_t, std::uint64_t> granted_;
  // Bytes each product holds now; products holding nothing are absent.
  std::unordered_map<std::uint64_t, std::uint64_t> held_by_;
};

// The budget every stamping in this process shares, of kDecodeBudgetBytes.
DecodeBudget& SharedDecodeBudget();

}  // namespace imaging
