/*
 * Keeps one product's running totals of stored and downloaded bytes, and refuses the picture that
 * would carry the stored total past either bound, after which the totals stay frozen.
 */
#include "harvest/product_bytes.h"

#include <algorithm>
#include <limits>

namespace harvest {
namespace {

// The quotient test spots an overflow before multiplying, and b is checked first because it
// divides.
std::uint64_t SaturatingProduct(std::uint64_t a, std::uint64_t b) {
  return b != 0 && a > std::numeric_limits<std::uint64_t>::max() / b
             ? std::numeric_limits<std::uint64_t>::max()
             : a * b;
}

}  // namespace

bool ProductBytes::Take(std::uint64_t stored, std::uint64_t downloaded) {
  const std::lock_guard lock(mutex_);
  if (reached_.load()) return false;
  const std::uint64_t downloaded_after =
      downloaded_ +
      std::min(downloaded, std::numeric_limits<std::uint64_t>::max() - downloaded_);
  const std::uint64_t ratio_bound = std::max(
      kStoredAnyProductMay, SaturatingProduct(downloaded_after, kMaxStoredPerDownloaded));
  // Testing stored alone first keeps bound_ - stored from wrapping; a total equal to the bound
  // still passes.
  if (stored > bound_ || stored_ > bound_ - stored) {
    reached_.store(true);
    return false;
  }
  if (stored > ratio_bound || stored_ > ratio_bound - stored) {
    // Set before reached_, so a thread that sees reached() true without the lock gets the ratio
    // wording from Cause().
    ratio_reached_.store(true);
    reached_.store(true);
    return false;
  }
  stored_ += stored;
  downloaded_ = downloaded_after;
  return true;
}

std::string ProductBytes::Cause() const {
  if (ratio_reached_.load()) {
    return "the pictures would store more than " +
           std::to_string(kMaxStoredPerDownloaded) +
           " bytes for each byte downloaded; the rest were not stored";
  }
  return "the pictures would pass " + std::to_string(bound_) +
         " bytes, the bound per product; the rest were not stored";
}

}  // namespace harvest
