/*
 * Keeps log texts in arrival order under one mutex; readers get a copy that later calls cannot
 * change.
 */
#include "base/run_log.h"

namespace base {

void MemoryRunLog::AppendLog(std::string_view text) {
  std::lock_guard lock(mutex_);
  lines_.emplace_back(text);
}

void MemoryRunLog::ClearLog() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

std::vector<std::string> MemoryRunLog::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

}  // namespace base
