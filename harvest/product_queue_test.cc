#include "harvest/product_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace harvest {
namespace {

// Takes `count` products from the queue, none ending.
std::vector<std::size_t> Take(ProductQueue& queue, int count) {
  std::vector<std::size_t> taken;
  for (int i = 0; i < count; ++i) taken.push_back(queue.Next());
  return taken;
}

TEST(ProductQueue, OneHostStartsInLineOrderWhateverItsShare) {
  ProductQueue queue(std::vector<std::string>(5, "a:80"), 1);
  EXPECT_EQ(Take(queue, 5), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(queue.Next(), 5u) << "past the last";
}

// A run of a stalled host's products listed first takes its share of the workers;
// the products after it start beside them, each host in its own line order.
TEST(ProductQueue, AHostPastItsShareLetsTheOtherHostsStart) {
  ProductQueue queue({"stalled", "stalled", "stalled", "stalled", "a", "b", "a"}, 2);
  EXPECT_EQ(Take(queue, 4), (std::vector<std::size_t>{0, 1, 4, 5}));
  EXPECT_EQ(queue.Next(), 6u) << "a holds one of its two";
  EXPECT_EQ(queue.Next(), 2u) << "every host waiting holds its share: the first waiting";
  queue.Done(4);
  queue.Done(6);
  queue.Done(0);
  EXPECT_EQ(queue.Next(), 3u);
}

TEST(ProductQueue, AnEndedProductFreesItsHostsShare) {
  ProductQueue queue({"s", "s", "s", "a", "a", "a"}, 1);
  EXPECT_EQ(Take(queue, 2), (std::vector<std::size_t>{0, 3}));
  queue.Done(3);
  EXPECT_EQ(queue.Next(), 4u) << "a is under its share again, s is not";
  queue.Done(0);
  queue.Done(4);
  EXPECT_EQ(Take(queue, 3), (std::vector<std::size_t>{1, 5, 2}));
}

}  // namespace
}  // namespace harvest
