/*
 * Feeds sequences of pictures to a fresh ProductBytes per row and checks each verdict, then the
 * final state and the wording of its cause.
 */
#include "harvest/product_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace harvest {
namespace {

TEST(ProductBytes, BothBoundsHoldOverTheWholeProduct) {
  constexpr std::uint64_t kMiB = 1 << 20;
  struct Row {
    const char* name;
    std::uint64_t bound;
    // Each picture as (stored, downloaded), then whether it is taken.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pictures;
    std::vector<bool> taken;
    const char* cause;  // part of Cause() once a picture is refused
  };
  // Totals that land exactly on a bound are taken. In the third row 8 + 8 MiB fills the 16 MiB
  // allowance, so one more byte is refused. In the last, 1.5 MiB downloaded allows 96 MiB, just
  // what 32 + 64 stores, and 10 MiB more from no download fails. The second row's final 1 MiB
  // would fit beside the first 6, but a refusal is final.
  const Row kRows[] = {
      {"ordinary pictures under the run's bound",
       1024 * kMiB,
       {{2 * kMiB, kMiB}, {3 * kMiB, 2 * kMiB}},
       {true, true},
       ""},
      {"the run's bound, then nothing after",
       10 * kMiB,
       {{6 * kMiB, 6 * kMiB}, {6 * kMiB, 6 * kMiB}, {kMiB, kMiB}},
       {true, false, false},
       "pass 10485760 bytes"},
      {"small downloads store freely up to 16 MiB",
       1024 * kMiB,
       {{8 * kMiB, 100}, {8 * kMiB, 100}, {1, 100}},
       {true, true, false},
       "more than 64 bytes for each byte downloaded"},
      {"past 16 MiB, 64 bytes a byte over the product",
       1024 * kMiB,
       {{32 * kMiB, kMiB / 2}, {64 * kMiB, kMiB}, {10 * kMiB, 0}},
       {true, true, false},
       "64 bytes for each byte"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    ProductBytes bytes(row.bound);
    for (std::size_t i = 0; i < row.pictures.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(bytes.Take(row.pictures[i].first, row.pictures[i].second), row.taken[i]);
    }
    // Because a refusal is final, the last verdict alone tells whether a bound was reached.
    EXPECT_EQ(bytes.reached(), row.taken.back() == false);
    if (bytes.reached()) {
      EXPECT_NE(bytes.Cause().find(row.cause), std::string::npos) << bytes.Cause();
    }
  }
}

}  // namespace
}  // namespace harvest
