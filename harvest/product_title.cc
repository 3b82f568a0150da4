/*
 * Cuts the marketplace's name from the end of a page's title, then trims blanks and bars and
 * limits the length. The suffix must go first: trimming "| AliExpress" beforehand would take away
 * the bar that WithoutSuffix needs to recognise it.
 */
#include "harvest/product_title.h"

#include "text/ascii_case.h"
#include "text/code_page.h"

namespace harvest {
namespace {

constexpr std::size_t kMaxTitleBytes = 300;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view TrimEnd(std::string_view text, bool pipes) {
  while (!text.empty() && (IsBlank(text.back()) || (pipes && text.back() == '|')))
    text.remove_suffix(1);
  return text;
}

std::string_view TrimStart(std::string_view text) {
  while (!text.empty() && (IsBlank(text.front()) || text.front() == '|'))
    text.remove_prefix(1);
  return text;
}

// `text` without a trailing " - AliExpress [N]"; as it is when it ends otherwise.
std::string_view WithoutSuffix(std::string_view text) {
  std::string_view rest = TrimEnd(text, false);
  while (!rest.empty() && rest.back() >= '0' && rest.back() <= '9') rest.remove_suffix(1);
  rest = TrimEnd(rest, false);
  constexpr std::string_view kName = "aliexpress";
  // The length is checked first, because a shorter text would make the substr position wrap around
  // and throw.
  if (rest.size() < kName.size() ||
      !text::EqualsIgnoringAsciiCase(rest.substr(rest.size() - kName.size()), kName))
    return text;
  rest.remove_suffix(kName.size());
  rest = TrimEnd(rest, false);
  // The last two are the en dash and em dash, three UTF-8 bytes each, so comparing one character
  // would not do.
  for (std::string_view separator : {"-", "|", "\xE2\x80\x93", "\xE2\x80\x94"}) {
    if (rest.ends_with(separator)) {
      rest.remove_suffix(separator.size());
      return rest;
    }
  }
  return text;
}

}  // namespace

std::string ProductTitle(std::string_view title) {
  std::string_view kept = TrimStart(TrimEnd(WithoutSuffix(title), true));
  return std::string(text::Utf8Prefix(kept, kMaxTitleBytes));
}

}  // namespace harvest
