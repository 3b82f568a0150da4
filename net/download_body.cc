#include "net/download_body.h"

#include <algorithm>
#include <new>
#include <utility>

namespace net {
namespace {

// The smallest room a body takes: curl hands bodies over in pieces of up to 16 KiB.
constexpr std::uint64_t kFirstRoom = 64 << 10;

}  // namespace

BodyMemory& BodyMemory::Shared() {
  static BodyMemory memory(16ull << 20);
  return memory;
}

bool BodyMemory::Take(std::uint64_t bytes) {
  std::uint64_t held = held_.load(std::memory_order_relaxed);
  do {
    if (bytes > bound_ || held > bound_ - bytes) return false;
  } while (!held_.compare_exchange_weak(held, held + bytes, std::memory_order_relaxed));
  return true;
}

void BodyMemory::Give(std::uint64_t bytes) {
  held_.fetch_sub(bytes, std::memory_order_relaxed);
}

void DownloadBody::Restart() {
  Clear();
  spilled_ = false;
}

// Room is taken from the bound before it is allocated, so that what is counted is
// what the string holds. Memory that runs short sends the body to the file, as the
// bound does.
bool DownloadBody::Reserve(std::uint64_t room) {
  if (!memory_.Take(room - taken_)) return false;
  try {
    bytes_.reserve(room);
  } catch (const std::bad_alloc&) {
    memory_.Give(room - taken_);
    return false;
  }
  taken_ = room;
  return true;
}

bool DownloadBody::Expect(std::uint64_t bytes) {
  return bytes <= taken_ || Reserve(bytes);
}

bool DownloadBody::Append(std::string_view bytes) {
  const std::uint64_t need = bytes_.size() + bytes.size();
  if (need > taken_ && !Reserve(std::max({need, 2 * taken_, kFirstRoom}))) return false;
  bytes_.append(bytes);
  return true;
}

std::string DownloadBody::Spill() {
  spilled_ = true;
  return Take();
}

std::string DownloadBody::Take() {
  std::string bytes = std::move(bytes_);
  Clear();
  return bytes;
}

void DownloadBody::Clear() {
  std::string().swap(bytes_);
  memory_.Give(taken_);
  taken_ = 0;
}

}  // namespace net
