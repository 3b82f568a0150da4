// tests/item_ends.h: a run observer that keeps every product's end event, by line,
// for tests that look at outcomes once a run is over.
#pragma once

#include <cstddef>
#include <map>
#include <mutex>

#include "harvest/run_events.h"

namespace testing_support {

class ItemEnds : public harvest::RunObserver {
 public:
  void OnItemEnd(const harvest::ItemEnded& event) override {
    std::lock_guard lock(mutex_);
    ends_[event.line] = event;
  }
  std::map<std::size_t, harvest::ItemEnded> ends() const {
    std::lock_guard lock(mutex_);
    return ends_;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::size_t, harvest::ItemEnded> ends_;
};

}  // namespace testing_support
