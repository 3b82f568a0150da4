/*
 * Counts picture bytes towards the bound without a lock, retrying when another thread changed the
 * count in between.
 */
#include "harvest/product_bytes.h"

namespace harvest {

bool ProductBytes::Take(std::uint64_t bytes) {
  std::uint64_t taken = taken_.load();
  do {
    // Subtracting avoids a sum that could wrap; `bytes > bound_` must come first. With bound 100
    // and 70 taken, 30 fits and 31 does not.
    if (reached_.load() || bytes > bound_ || taken > bound_ - bytes) {
      reached_.store(true);
      return false;
    }
  } while (!taken_.compare_exchange_weak(taken, taken + bytes));
  return true;
}

std::string ProductBytes::Cause() const {
  return "the pictures would pass " + std::to_string(bound_) +
         " bytes, the bound per product; the rest were not stored";
}

}  // namespace harvest
