/*
 * Keeps the lowest recorded line for each lower-cased host, under a mutex, and tells whether a
 * given line comes after it.
 */
#include "harvest/blocked_hosts.h"

#include "text/ascii_case.h"

namespace harvest {

void BlockedHosts::Record(std::string_view host, std::size_t line) {
  if (host.empty()) return;
  std::lock_guard lock(mutex_);
  auto [at, inserted] = first_block_.try_emplace(text::AsciiLowered(host), line);
  // Blocks may be recorded out of order: after 5, a 3 replaces it and an 8 does not.
  if (!inserted && line < at->second) at->second = line;
}

bool BlockedHosts::HoldsBack(std::string_view host, std::size_t line) const {
  if (host.empty()) return false;
  std::lock_guard lock(mutex_);
  const auto found = first_block_.find(text::AsciiLowered(host));
  return found != first_block_.end() && found->second < line;
}

}  // namespace harvest
