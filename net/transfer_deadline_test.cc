/*
 * Checks PastDeadline, and DeadlineFor through it, with a table of deadlines, elapsed times and
 * announced sizes. Elapsed time is passed in as a value, so limits of minutes are tested without
 * waiting.
 */
#include "net/transfer_deadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace net {
namespace {

using namespace std::chrono_literals;

TEST(TransferDeadline, Cases) {
  struct Row {
    const char* name;
    TransferDeadline deadline;
    std::chrono::milliseconds elapsed;
    std::uint64_t announced;
    const char* want;  // the detail; "" for no failure
  };
  // Several rows sit on either side of a limit. 10000000 bytes add 153 s to the floor of 120 s, so
  // 273 s passes and 274 s fails. 256 MiB would add 4096 s, which the ceiling cuts to 600 s in
  // all. The largest 64-bit size meets the cap on seconds first and then the same ceiling.
  const Row kRows[] = {
      {"a page within its minute", kPageDeadline, 60s, 0, ""},
      {"a page past its minute", kPageDeadline, 60001ms, 0,
       "the transfer ran past its deadline of 60 s"},
      {"a page's size does not stretch it", kPageDeadline, 61s, 100'000'000,
       "the transfer ran past its deadline of 60 s"},
      {"a picture of unknown size has the floor", kPictureDeadline, 121s, 0,
       "the transfer ran past its deadline of 120 s"},
      {"a small picture has the floor and a second", kPictureDeadline, 121s, 20'000, ""},
      {"a 10 MB picture gets 153 s more", kPictureDeadline, 273s, 10'000'000, ""},
      {"a 10 MB picture past them", kPictureDeadline, 274s, 10'000'000,
       "the transfer ran past its deadline of 273 s (120 s, and 1 s for every 65536 of "
       "the 10000000 bytes announced)"},
      {"a picture at the 256 MiB bound gets 10 min", kPictureDeadline, 600s,
       std::uint64_t{256} << 20, ""},
      {"a picture at the 256 MiB bound past them, however slow it comes",
       kPictureDeadline, 601s, std::uint64_t{256} << 20,
       "the transfer ran past its deadline of 600 s (120 s, and 1 s for every 65536 of "
       "the 268435456 bytes announced, at most 600 s)"},
      {"a Content-Length past any real size is bounded", kPictureDeadline, 600s,
       ~std::uint64_t{0}, ""},
      {"a short deadline in milliseconds", TransferDeadline{1500ms, 0}, 1501ms, 0,
       "the transfer ran past its deadline of 1500 ms"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const std::optional<base::Error> past =
        PastDeadline(row.deadline, row.elapsed, row.announced);
    // Compares the whole detail, so the wording and the numbers worked out for it are both pinned.
    EXPECT_EQ(past ? past->detail : "", row.want);
    // The code can be read only when there is an error; rows that want none end with the
    // comparison above.
    if (past) {
      EXPECT_EQ(past->code, base::ErrorCode::kNetwork);
    }
  }
}

}  // namespace
}  // namespace net
