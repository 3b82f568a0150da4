/*
 * Computes SHA-256 over bytes in memory or over a file read piece by piece. Both functions feed a
 * Digest through Add and finish it with Hex, so the way the input is cut into pieces does not
 * change the result.
 */
#include "base/sha256.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "base/open_file.h"
#include "base/sha256_blocks.h"

namespace base {
namespace {

// Between calls to Add, filled_ is below 64 and block_ holds that many bytes still to be
// compressed. Hex pads into the same state, so it comes once and last.
class Digest {
 public:
  void Add(std::string_view bytes) {
    length_ += bytes.size();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t left = bytes.size();
    // With 10 bytes held and 200 arriving, 54 finish the block here, two whole blocks go straight
    // through below, and the last 18 are kept.
    while (left > 0 && (filled_ > 0 || left < 64)) {
      block_[filled_++] = *p++;
      --left;
      if (filled_ == 64) {
        Compress(block_.data());
        filled_ = 0;
      }
    }
    // Whole blocks straight from the input, without the copy.
    if (left >= 64) {
      Compress(p, left / 64);
      p += left - left % 64;
      left %= 64;
    }
    while (left > 0) {
      block_[filled_++] = *p++;
      --left;
    }
  }

  std::string Hex() {
    const std::uint64_t bits = length_ * 8;
    block_[filled_++] = 0x80;
    // The length takes the last 8 bytes of a block. After 55 held bytes the 0x80 makes 56 and it
    // still fits; after 56 it makes 57, so this block is filled with zeros and the length goes
    // into another.
    if (filled_ > 56) {
      while (filled_ < 64) block_[filled_++] = 0;
      Compress(block_.data());
      filled_ = 0;
    }
    while (filled_ < 56) block_[filled_++] = 0;
    // The length in bits goes in with its highest byte first.
    for (int i = 7; i >= 0; --i)
      block_[filled_++] = static_cast<unsigned char>(bits >> (8 * i));
    Compress(block_.data());
    filled_ = 0;
    std::string hex;
    char digits[9];
    for (const std::uint32_t word : state_) {
      std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(word));
      hex += digits;
    }
    return hex;
  }

 private:
  void Compress(const unsigned char* data, std::size_t blocks = 1) {
    // A refusal leaves the state untouched, so the portable rounds can start from it.
    if (!Sha256BlocksAccelerated(state_.data(), data, blocks))
      Sha256BlocksPortable(state_.data(), data, blocks);
  }

  std::array<std::uint32_t, 8> state_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::array<unsigned char, 64> block_{};
  std::size_t filled_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace

std::string Sha256Hex(std::string_view bytes) {
  Digest digest;
  digest.Add(bytes);
  return digest.Hex();
}

Result<std::string> FileSha256Hex(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenFile(path, "rb"),
                                                       &std::fclose);
  if (!file) return Fail(ErrorCode::kIo, "cannot open " + path);
  Digest digest;
  char piece[1 << 16];
  for (;;) {
    const std::size_t got = std::fread(piece, 1, sizeof piece, file.get());
    digest.Add(std::string_view(piece, got));
    // A short read means the end or an error, which ferror tells apart below.
    if (got < sizeof piece) break;
  }
  if (std::ferror(file.get())) return Fail(ErrorCode::kIo, "cannot read " + path);
  return digest.Hex();
}

}  // namespace base
