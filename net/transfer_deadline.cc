/*
 * Works out how long a transfer may take from its announced size, and builds the error for one
 * that took longer. PastDeadline gets its limit from DeadlineFor, so the text names the limit that
 * was applied.
 */
#include "net/transfer_deadline.h"

#include <algorithm>
#include <string>

#include "net/span_text.h"

namespace net {

std::chrono::milliseconds DeadlineFor(const TransferDeadline& deadline,
                                      std::uint64_t announced) {
  // Also keeps a zero rate away from the division below.
  if (deadline.bytes_per_second == 0 || announced == 0) return deadline.floor;
  // Whole seconds, rounded up; the sum cannot overflow for any size curl reports, but
  // a hostile Content-Length is bounded all the same.
  constexpr std::uint64_t kMostSeconds = std::uint64_t{1} << 40;
  // The remainder is tested apart because adding to announced before dividing could wrap near the
  // top of the range. 10000000 bytes at 65536 a second give 152 and a remainder, so 153.
  std::uint64_t seconds = announced / deadline.bytes_per_second +
                          (announced % deadline.bytes_per_second != 0 ? 1 : 0);
  if (seconds > kMostSeconds) seconds = kMostSeconds;
  const std::chrono::milliseconds stretched =
      deadline.floor + std::chrono::seconds(static_cast<std::int64_t>(seconds));
  // A ceiling set below the floor does not shorten the floor.
  if (deadline.ceiling.count() > 0 && stretched > deadline.ceiling)
    return std::max(deadline.floor, deadline.ceiling);
  return stretched;
}

std::optional<base::Error> PastDeadline(const TransferDeadline& deadline,
                                        std::chrono::milliseconds elapsed,
                                        std::uint64_t announced) {
  const std::chrono::milliseconds limit = DeadlineFor(deadline, announced);
  // A transfer exactly at its limit is still in time.
  if (elapsed <= limit) return std::nullopt;
  std::string detail = "the transfer ran past its deadline of " + SpanText(limit);
  // The scaling is explained only when it changed the limit; otherwise the floor says it all.
  if (limit != deadline.floor) {
    detail += " (" + SpanText(deadline.floor) + ", and 1 s for every " +
              std::to_string(deadline.bytes_per_second) + " of the " +
              std::to_string(announced) + " bytes announced" +
              (deadline.ceiling.count() > 0 && limit == deadline.ceiling
                   ? ", at most " + SpanText(deadline.ceiling)
                   : std::string()) +
              ")";
  }
  return base::Error{base::ErrorCode::kNetwork, std::move(detail),
                     base::Cause::kPastDeadline};
}

}  // namespace net
