// net/transfer_deadline.h: the longest a whole transfer may take. The stall rule and the
// minimum speed end a transfer that slows down, but a server that keeps just above them
// could still hold a connection for hours; so every transfer also ends at a time fixed
// by what it fetches: a page within a minute, a picture within two minutes and more as
// its announced size asks, ten minutes at the most.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "base/result.h"

namespace net {

struct TransferDeadline {
  std::chrono::milliseconds floor{60'000};
  // Besides the floor, one second for every this many bytes the response announces in
  // its Content-Length; 0: the floor alone, whatever the size.
  std::uint64_t bytes_per_second = 0;
  // The most the announced size may stretch it to; 0: no bound. A server that
  // announces 256 MiB and sends a trickle would otherwise hold its connection for an
  // hour and more.
  std::chrono::milliseconds ceiling{0};
};

// Pages and description pages: a minute, redirects and all.
inline constexpr TransferDeadline kPageDeadline{std::chrono::seconds(60), 0};
// Pictures: two minutes, and a second more for every 64 KiB announced (a 10 MB picture
// gets 273 s), ten minutes whatever the size.
inline constexpr TransferDeadline kPictureDeadline{std::chrono::seconds(120), 64 * 1024,
                                                   std::chrono::minutes(10)};
// A product's video: five minutes, and a second more for every 128 KiB announced (a
// 50 MB video gets 11 min, about 1 Mbit/s at the least), half an hour whatever the size.
inline constexpr TransferDeadline kVideoDeadline{std::chrono::seconds(300), 128 * 1024,
                                                 std::chrono::minutes(30)};

// How long a transfer whose response announces `announced` bytes (0: unknown) may take.
std::chrono::milliseconds DeadlineFor(const TransferDeadline& deadline,
                                      std::uint64_t announced);

// kNetwork once `elapsed` (since the transfer started) is past DeadlineFor; the detail
// names the deadline ("the transfer ran past its deadline of 60 s", the scaling behind
// it when it counted). Pure.
std::optional<base::Error> PastDeadline(const TransferDeadline& deadline,
                                        std::chrono::milliseconds elapsed,
                                        std::uint64_t announced);

}  // namespace net
