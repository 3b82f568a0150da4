// SplitItemLine: arbitrary lines never break it, and fields joined as the preparation
// joins them (behind an address with "=", each field quoted when it holds a byte that
// would end it) come back as they went in.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "harvest/item_line.h"
#include "text/code_page.h"

namespace {

// Whether `field` would not survive unquoted: it holds a byte that ends a field or
// starts a quoted one, or it ends in a lead byte that would take the "&" behind it as
// its trail byte.
bool NeedsQuotes(const std::string& field) {
  std::size_t i = 0;
  while (i < field.size()) {
    const auto byte = static_cast<unsigned char>(field[i]);
    if (byte <= 0x20 || field[i] == '&' || field[i] == '"') return true;
    if (text::IsGbkLeadByte(byte)) {
      if (i + 1 == field.size()) return true;
      i += 2;
    } else {
      ++i;
    }
  }
  return false;
}

std::string Quoted(const std::string& field) {
  std::string out = "\"";
  for (char c : field) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> fields = harvest::SplitItemLine(line);
  if (fields.size() > line.size() + 1) std::abort();

  // The same bytes as fields of a prepared line.
  FuzzedDataProvider input(data, size);
  std::vector<std::string> want;
  while (input.remaining_bytes() > 0 && want.size() < 8) {
    std::string field = input.ConsumeRandomLengthString(16);
    std::string clean;
    for (char c : field) {
      if (c != '\0' && c != '=') clean += c;
    }
    want.push_back(clean);
  }
  if (want.empty() || (want.size() == 1 && want[0].empty())) return 0;
  std::string joined = "http://a/item/1/x.html?k=";
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (i > 0) joined += '&';
    joined += NeedsQuotes(want[i]) ? Quoted(want[i]) : want[i];
  }
  if (harvest::SplitItemLine(joined) != want) std::abort();
  return 0;
}
