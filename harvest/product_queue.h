// harvest/product_queue.h: the order in which a run's products start on its worker
// threads. A host that takes connections and never answers keeps every product
// started on it waiting out its stall; were products started strictly in line order,
// the products listed after a long run of such a host's would wait for a worker until
// its stalls ended. So while products of other hosts wait to start, no host holds more
// than a share of the workers; the products of one host still start in line order.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace harvest {

// Thread-safe.
class ProductQueue {
 public:
  // `hosts` names the host of each product, by its place in the run (0-based); at
  // most `share` (at least 1) of the products in hand are of one host while another
  // host's products wait.
  ProductQueue(const std::vector<std::string>& hosts, std::size_t share);

  // The place of the product to start next: the first waiting one whose host holds
  // fewer than its share, or the first waiting one when every host with products
  // waiting holds its share. Call at most once per product; past the last, the number of
  // products.
  std::size_t Next();
  // The product at `place` has ended: its host holds one product fewer.
  void Done(std::size_t place);

 private:
  struct Host {
    std::deque<std::size_t> waiting;  // its places not started, in order
    std::size_t in_hand = 0;          // started and not ended
  };
  // Puts the host with waiting products among those under or at their share, by its
  // first waiting place.
  void File(std::size_t host);

  const std::size_t share_;
  std::mutex mutex_;
  std::vector<std::size_t> host_of_;  // by place: its host's index
  std::vector<Host> hosts_;
  // (first waiting place, host) of the hosts with products waiting.
  std::set<std::pair<std::size_t, std::size_t>> under_share_;
  std::set<std::pair<std::size_t, std::size_t>> at_share_;
};

}  // namespace harvest
