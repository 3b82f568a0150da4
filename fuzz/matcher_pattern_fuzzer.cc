// The Matcher with arbitrary patterns: errors only come from the pattern, every scan
// ends, matches are never empty and follow each other through the subject.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/matcher.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string pattern = input.ConsumeRandomLengthString(64);
  const std::string subject = input.ConsumeRemainingBytesAsString();
  text::Matcher matcher;
  matcher.SetSubject(subject);
  matcher.SetPattern(pattern);
  std::size_t searched_from = 0;
  for (std::size_t count = 0;; ++count) {
    const base::Result<bool> found = matcher.NextMatch();
    if (!found.has_value()) {
      if (count != 0) std::abort();  // a pattern that compiled once cannot fail later
      if (!pattern.empty() &&
          found.error().detail.find(" at offset ") == std::string::npos) {
        std::abort();
      }
      return 0;
    }
    if (!*found) break;
    if (count > subject.size()) std::abort();
    const std::string whole = matcher.Group(0);
    if (whole.empty()) std::abort();
    // Each match lies at or behind the end of an earlier occurrence of the previous one.
    const std::size_t at = subject.find(whole, searched_from);
    if (at == std::string::npos) std::abort();
    searched_from = at + whole.size();
    for (int n = 1; n < 100; ++n) {
      const std::string group = matcher.Group(n);
      if (!group.empty() && subject.find(group) == std::string::npos) std::abort();
    }
  }
  const base::Result<bool> after = matcher.NextMatch();
  if (!after.has_value() || *after) std::abort();
  return 0;
}
