/*
 * Cuts object literals out of script text without running or fully parsing it. AssignedObject
 * looks for a name followed by a single "=", MemberObject for a key at the top level of an object,
 * and both leave it to BalancedObject to find the matching closing brace. The results are views
 * into the caller's text, which must outlive them.
 */
#include "harvest/script_object.h"

namespace harvest {
namespace {

bool IsQuote(char c) { return c == '"' || c == '\'' || c == '`'; }

bool IsIdentifierChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '_' || c == '$';
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::size_t SkipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  return at;
}

// The position behind the string that opens at text[at], or npos when it never closes.
std::size_t SkipString(std::string_view text, std::size_t at) {
  const char quote = text[at];
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    // The character behind a backslash is skipped, so an escaped quote does not end the string.
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == quote) {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

}  // namespace

std::optional<std::string_view> BalancedObject(std::string_view text, std::size_t open) {
  if (open >= text.size() || text[open] != '{') return std::nullopt;
  // Braces decide where the object ends; brackets only count towards the depth bound.
  int braces = 0;
  int depth = 0;
  std::size_t i = open;
  while (i < text.size()) {
    const char c = text[i];
    if (IsQuote(c)) {
      // Strings are stepped over whole, so in {"a":"}"} the brace inside the quotes does not close
      // the object.
      i = SkipString(text, i);
      if (i == std::string_view::npos) return std::nullopt;
      continue;
    }
    if (c == '{' || c == '[') {
      if (++depth > kMaxObjectDepth) return std::nullopt;
      if (c == '{') ++braces;
    } else if (c == '}' || c == ']') {
      if (depth > 0) --depth;
      // The length includes both braces: for {a:1} with open 0, the closing brace is at 4 and the
      // view is 5 long.
      if (c == '}' && --braces == 0) return text.substr(open, i + 1 - open);
    }
    ++i;
  }
  return std::nullopt;
}

std::optional<std::string_view> AssignedObject(std::string_view page,
                                               std::string_view name) {
  if (name.empty()) return std::nullopt;
  // A rejected match only moves the search on, so a mere use of the name ahead of the assignment
  // does no harm.
  for (std::size_t at = page.find(name); at != std::string_view::npos;
       at = page.find(name, at + 1)) {
    const std::size_t behind = at + name.size();
    // "window.runParams" must not be read inside "window.runParamsX" or
    // "xwindow.runParams".
    if (behind < page.size() && IsIdentifierChar(page[behind])) continue;
    if (at > 0 && IsIdentifierChar(page[at - 1])) continue;
    std::size_t i = SkipBlanks(page, behind);
    if (i >= page.size() || page[i] != '=') continue;
    if (i + 1 < page.size() && page[i + 1] == '=') continue;
    i = SkipBlanks(page, i + 1);
    // The first assignment of an object decides, even when its braces never balance; other
    // assigned values are passed over.
    if (i < page.size() && page[i] == '{') return BalancedObject(page, i);
  }
  return std::nullopt;
}

std::optional<std::string_view> MemberObject(std::string_view object,
                                             std::string_view key) {
  // The leading brace also guards the look at object[i - 1] below: depth is 0 at position 0, so
  // that test is not reached there.
  if (object.size() < 2 || object.front() != '{' || key.empty()) return std::nullopt;
  int depth = 0;
  std::size_t i = 0;
  while (i < object.size()) {
    const char c = object[i];
    std::size_t key_end = std::string_view::npos;
    if (IsQuote(c)) {
      const std::size_t behind = SkipString(object, i);
      if (behind == std::string_view::npos) return std::nullopt;
      // Only a double-quoted string directly inside the outer object can be the key. For "data"
      // opening at 1, `behind` is 7 and the compared length 4.
      if (depth == 1 && c == '"' && object.substr(i + 1, behind - i - 2) == key) {
        key_end = behind;
      }
      i = behind;
    } else if (c == '{' || c == '[') {
      ++depth;
      ++i;
    } else if (c == '}' || c == ']') {
      --depth;
      ++i;
    } else if (depth == 1 && IsIdentifierChar(c) && !IsIdentifierChar(object[i - 1])) {
      std::size_t end = i;
      while (end < object.size() && IsIdentifierChar(object[end])) ++end;
      // The whole identifier is compared, so the key "data" does not match inside dataX.
      if (object.substr(i, end - i) == key) key_end = end;
      i = end;
    } else {
      ++i;
    }
    if (key_end == std::string_view::npos) continue;
    std::size_t colon = SkipBlanks(object, key_end);
    // Matching text without a colon behind it is a value, as in {a:"data"}, and the scan goes on
    // from its end.
    if (colon >= object.size() || object[colon] != ':') continue;
    const std::size_t value = SkipBlanks(object, colon + 1);
    if (value < object.size() && object[value] == '{')
      return BalancedObject(object, value);
    // The first matching key settles it: when its value is no object, a later key of the same name
    // is not tried.
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace harvest
