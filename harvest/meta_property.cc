/*
 * Looks for "<meta" in a lower-cased copy of the page and cuts each hit out of the page itself, so
 * that values keep their case. NextAttribute then walks the tag, one attribute per call, and the
 * first tag with both a matching name and a content ends the search. Views into the page are
 * passed around until DecodeEntities builds the returned string.
 */
#include "harvest/meta_property.h"

#include <array>
#include <utility>

#include "text/ascii_case.h"

namespace harvest {
namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// One pass, and decoded characters are not read again: "&amp;lt;" becomes "&lt;", not "<". A "&"
// that opens none of the five is copied as it is.
std::string DecodeEntities(std::string_view value) {
  static constexpr std::array<std::pair<std::string_view, char>, 5> kEntities = {
      {{"&amp;", '&'}, {"&quot;", '"'}, {"&#39;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}}};
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size();) {
    bool decoded = false;
    if (value[i] == '&') {
      for (const auto& [entity, c] : kEntities) {
        if (text::EqualsIgnoringAsciiCase(value.substr(i, entity.size()), entity)) {
          out += c;
          i += entity.size();
          decoded = true;
          break;
        }
      }
    }
    if (!decoded) out += value[i++];
  }
  return out;
}

struct Attribute {
  std::string_view name;
  std::string_view value;
};

// Reads the attribute at tag[at], moving `at` behind it; false at the tag's end.
bool NextAttribute(std::string_view tag, std::size_t& at, Attribute& attribute) {
  while (at < tag.size() && (IsSpace(tag[at]) || tag[at] == '/')) ++at;
  if (at >= tag.size() || tag[at] == '>') return false;
  const std::size_t name_start = at;
  while (at < tag.size() && !IsSpace(tag[at]) && tag[at] != '=' && tag[at] != '>' &&
         tag[at] != '/') {
    ++at;
  }
  attribute.name = tag.substr(name_start, at - name_start);
  // The caller reuses one Attribute, so an attribute without a value must not keep the last one's.
  attribute.value = {};
  // Looks ahead with i, so that without a "=" `at` stays right behind the name.
  std::size_t i = at;
  while (i < tag.size() && IsSpace(tag[i])) ++i;
  if (i >= tag.size() || tag[i] != '=') return true;
  ++i;
  while (i < tag.size() && IsSpace(tag[i])) ++i;
  if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
    const std::size_t close = tag.find(tag[i], i + 1);
    // A quote that never closes takes the rest of the tag as its value.
    const std::size_t end = close == std::string_view::npos ? tag.size() : close;
    attribute.value = tag.substr(i + 1, end - i - 1);
    at = close == std::string_view::npos ? tag.size() : close + 1;
  } else {
    const std::size_t start = i;
    while (i < tag.size() && !IsSpace(tag[i]) && tag[i] != '>') ++i;
    attribute.value = tag.substr(start, i - start);
    at = i;
  }
  return true;
}

}  // namespace

std::optional<std::string> MetaProperty(std::string_view page,
                                        std::string_view property) {
  // Offsets found in the copy are used in the page, so both must have the same length.
  const std::string lowered = text::AsciiLowered(page);
  for (std::size_t open = lowered.find("<meta"); open != std::string::npos;
       open = lowered.find("<meta", open + 1)) {
    std::size_t at = open + 5;
    // Passes over longer names such as "<metadata"; a bare "<meta>" goes too, having no
    // attributes.
    if (at < page.size() && !IsSpace(page[at]) && page[at] != '/') continue;
    // A quoted ">" does not end the tag, so the end is found attribute by attribute; a
    // tag that never closes ends at the next one, which keeps the scan linear.
    const std::size_t next = lowered.find("<meta", at);
    std::string_view tag = page.substr(at, next == std::string::npos ? next : next - at);
    std::size_t cursor = 0;
    std::optional<std::string_view> content;
    bool matches = false;
    Attribute attribute;
    while (NextAttribute(tag, cursor, attribute)) {
      if (text::EqualsIgnoringAsciiCase(attribute.name, "content")) {
        // The first content wins, and an empty one counts as present, so content="" yields an
        // empty string, not none.
        if (!content) content = attribute.value;
      } else if (text::EqualsIgnoringAsciiCase(attribute.name, "property") ||
                 text::EqualsIgnoringAsciiCase(attribute.name, "name")) {
        matches = matches || text::EqualsIgnoringAsciiCase(attribute.value, property);
      }
    }
    if (matches && content) return DecodeEntities(*content);
  }
  return std::nullopt;
}

}  // namespace harvest
