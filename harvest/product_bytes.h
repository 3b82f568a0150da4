// harvest/product_bytes.h: the bytes one product's pictures may take in its folder. A
// lossless picture of a few KB can come out of the stamping as a JPEG of megabytes, so
// the picture bound alone lets one product write gigabytes; this bound ends it first.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace harvest {

// Shared by a product's pictures, which finish on the stamp queue's threads, several at
// once; any thread.
class ProductBytes {
 public:
  explicit ProductBytes(std::uint64_t bound) : bound_(bound) {}

  // Counts `bytes` and gives true when they fit under the bound beside what was counted
  // before. Otherwise counts nothing, gives false, and the bound is reached from then
  // on, even for a smaller picture after it.
  bool Take(std::uint64_t bytes);
  bool reached() const { return reached_.load(); }
  // Why the product ends partial once the bound is reached.
  std::string Cause() const;

 private:
  const std::uint64_t bound_;
  std::atomic<std::uint64_t> taken_{0};
  std::atomic<bool> reached_{false};
};

}  // namespace harvest
