#include "text/json_reading.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace text {
namespace {

using nlohmann::json;

// The parser's callback sees each array and object as it opens, at its depth (0 for
// the outermost); refusing one there drops it and everything inside, without the
// parser building any of it. The parser keeps its own state on the heap, so the
// depth of the text costs no stack.
json Parse(std::string_view utf8) {
  const json::parser_callback_t shallow = [](int depth, json::parse_event_t event,
                                             json&) {
    const bool opens = event == json::parse_event_t::object_start ||
                       event == json::parse_event_t::array_start;
    return !opens || depth < kMaxJsonDepth;
  };
  return json::parse(utf8.begin(), utf8.end(), shallow, /*allow_exceptions=*/false);
}

bool IsNumberChar(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' ||
         c == '-';
}

// `utf8` with every number that overflows a double replaced by the largest double of
// its sign; none when no number overflows. The parser refuses the whole text for one
// such number, so this runs only after it did. The number is converted as the parser
// converts it (strtod with the locale's decimal point), so both agree on what
// overflows.
std::optional<std::string> WithFiniteNumbers(std::string_view utf8) {
  const char point = *std::localeconv()->decimal_point;
  std::string out;
  std::size_t copied = 0;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const char c = utf8[i];
    if (c == '"') {
      for (++i; i < utf8.size() && utf8[i] != '"'; ++i) {
        if (utf8[i] == '\\') ++i;
      }
      ++i;
      continue;
    }
    if (c != '-' && (c < '0' || c > '9')) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < utf8.size() && IsNumberChar(utf8[end])) ++end;
    std::string number(utf8.substr(i, end - i));
    for (char& n : number) {
      if (n == '.') n = point;
    }
    if (std::isinf(std::strtod(number.c_str(), nullptr))) {
      out.append(utf8.substr(copied, i - copied));
      out += c == '-' ? "-1.7976931348623157e308" : "1.7976931348623157e308";
      copied = end;
    }
    i = end;
  }
  if (copied == 0) return std::nullopt;
  out.append(utf8.substr(copied));
  return out;
}

}  // namespace

nlohmann::json ReadJson(std::string_view utf8) {
  json value = Parse(utf8);
  if (!value.is_discarded()) return value;
  if (std::optional<std::string> finite = WithFiniteNumbers(utf8)) return Parse(*finite);
  return value;
}

}  // namespace text
