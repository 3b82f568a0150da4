// net/download_body.h: a download's body held in memory, so that a picture goes from
// the network to its stamping without a file written and read back. The bodies that
// share one BodyMemory hold at most its bound between them; a body that would take
// them past it spills: what it holds goes into its order's file, and so does the rest
// of the download. The caller then reads the file, as for a download without a body.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace net {

// The bytes that bodies may hold at once. Any thread.
class BodyMemory {
 public:
  explicit BodyMemory(std::uint64_t bound) : bound_(bound) {}
  BodyMemory(const BodyMemory&) = delete;
  BodyMemory& operator=(const BodyMemory&) = delete;

  // The process's: 16 MiB, about a hundred of today's product pictures.
  static BodyMemory& Shared();

  // Takes `bytes` from the bound; false, taking nothing, when they would pass it.
  bool Take(std::uint64_t bytes);
  void Give(std::uint64_t bytes);
  std::uint64_t held() const { return held_.load(std::memory_order_relaxed); }

 private:
  const std::uint64_t bound_;
  std::atomic<std::uint64_t> held_{0};
};

// One download's body. The loop thread fills it during the transfer; whoever made it
// reads it once the download's outcome has been delivered. The memory outlives it.
class DownloadBody {
 public:
  explicit DownloadBody(BodyMemory& memory = BodyMemory::Shared()) : memory_(memory) {}
  // Gives back what it holds.
  ~DownloadBody() { Clear(); }
  DownloadBody(const DownloadBody&) = delete;
  DownloadBody& operator=(const DownloadBody&) = delete;

  // Empty and in memory again: the start of an attempt.
  void Restart();
  // Makes room for `bytes` in all, when the bound allows; false when it does not. A
  // hint only: a compressed body grows past its announced length.
  bool Expect(std::uint64_t bytes);
  // Appends `bytes` to what is held; false, holding what it held, when the memory's
  // bound (or the process's memory) does not allow them: the caller then spills
  // (Spill, then writes `bytes` to the file too).
  bool Append(std::string_view bytes);
  // Hands over what is held (for the caller to write to the file first) and marks the
  // body spilled: Append is not called again before Restart.
  std::string Spill();

  // Whether the body went to the file; after a successful download, the file then
  // holds it whole and this body nothing.
  bool spilled() const { return spilled_; }
  // The body as received, given back to the memory's bound: the caller now holds it
  // (the decode budget counts it). Empty when spilled.
  std::string Take();
  std::size_t size() const { return bytes_.size(); }

 private:
  bool Reserve(std::uint64_t room);
  void Clear();

  BodyMemory& memory_;
  std::string bytes_;
  std::uint64_t taken_ = 0;  // from memory_: the string's capacity
  bool spilled_ = false;
};

}  // namespace net
