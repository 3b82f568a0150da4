// harvest/product_bytes.h: the bytes one product's pictures may take in its folder. A
// lossless picture of a few KB can come out of the stamping as a JPEG of megabytes, so
// the picture bound alone lets one product write gigabytes; this bound ends it first.
// Two bounds hold: the run's bound per product, and a bound on what is stored for each
// byte downloaded, so that pictures of a few hundred bytes never fill a disk.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace harvest {

// A stamped JPEG may come to this many bytes for each byte downloaded, over a whole
// product, past kStoredAnyProductMay: a PNG or WebP of flat colours grows some ten
// times as a JPEG, an AVIF a little more.
inline constexpr std::uint64_t kMaxStoredPerDownloaded = 64;
inline constexpr std::uint64_t kStoredAnyProductMay = 16ull << 20;

// Shared by a product's pictures, which finish on the stamp queue's threads, several at
// once; any thread.
class ProductBytes {
 public:
  explicit ProductBytes(std::uint64_t bound) : bound_(bound) {}

  // Counts a picture that stores `stored` bytes from `downloaded` bytes of download,
  // and gives true when the product's stored bytes stay under both bounds. Otherwise
  // counts nothing, gives false, and the bound is reached from then on, even for a
  // smaller picture after it.
  bool Take(std::uint64_t stored, std::uint64_t downloaded);
  bool reached() const { return reached_.load(); }
  // Why the product ends partial once a bound is reached.
  std::string Cause() const;

 private:
  const std::uint64_t bound_;
  std::mutex mutex_;
  std::uint64_t stored_ = 0;
  std::uint64_t downloaded_ = 0;
  std::atomic<bool> reached_{false};
  std::atomic<bool> ratio_reached_{false};
};

}  // namespace harvest
