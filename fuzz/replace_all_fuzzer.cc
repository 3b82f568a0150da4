// ReplaceAll: identity laws, the untouched tail behind the first NUL, the size of the
// result, and undoing a replacement through a byte that the text does not hold.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "text/replace_all.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string old_text = input.ConsumeRandomLengthString(8);
  const std::string new_text = input.ConsumeRandomLengthString(8);
  const std::string text = input.ConsumeRemainingBytesAsString();

  if (text::ReplaceAll(text, old_text, old_text) != text) std::abort();
  if (text::ReplaceAll(text, "", new_text) != text) std::abort();

  const std::string result = text::ReplaceAll(text, old_text, new_text);
  const std::size_t nul = text.find('\0');
  const std::string searched = text.substr(0, nul);
  const std::string tail = nul == std::string::npos ? "" : text.substr(nul);
  if (result.size() < tail.size() ||
      result.compare(result.size() - tail.size(), tail.size(), tail) != 0) {
    std::abort();
  }
  if (!old_text.empty() && searched.find(old_text) == std::string::npos &&
      result != text) {
    std::abort();
  }
  if (!old_text.empty() && old_text.size() != new_text.size()) {
    const long long grown =
        static_cast<long long>(result.size()) - static_cast<long long>(text.size());
    const long long step =
        static_cast<long long>(new_text.size()) - static_cast<long long>(old_text.size());
    if (grown % step != 0 || grown / step < 0 ||
        grown / step > static_cast<long long>(searched.size() / old_text.size())) {
      std::abort();
    }
  }

  // Each replacement starts on a character boundary, and a single ASCII byte in its
  // place keeps every boundary behind it, so replacing that byte back restores the
  // text exactly.
  for (int marker = 1; marker < 0x80; ++marker) {
    const char m = static_cast<char>(marker);
    if (text.find(m) != std::string::npos || old_text.find(m) != std::string::npos) {
      continue;
    }
    const std::string marked = text::ReplaceAll(text, old_text, std::string(1, m));
    if (text::ReplaceAll(marked, std::string(1, m), old_text) != text) std::abort();
    break;
  }
  return 0;
}
