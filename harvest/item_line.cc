#include "harvest/item_line.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "text/ascii_case.h"
#include "text/code_page.h"

namespace harvest {
namespace {

bool IsBlank(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x01 && byte <= 0x20;
}

bool EndsField(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return c == '&' || byte <= 0x20;
}

// The part of the line behind its first run of "=" signs.
std::string_view ValuePart(std::string_view line) {
  if (!line.empty() && line.front() == '=') return line.substr(1);
  std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return line;
  while (equals < line.size() && line[equals] == '=') ++equals;
  return equals == line.size() ? line : line.substr(equals);
}

// Reads a quoted field starting at the opening quote at `pos`; leaves `pos` behind the
// closing quote, or at the end when there is none.
std::string QuotedField(std::string_view value, std::size_t& pos) {
  std::string field;
  std::size_t i = pos + 1;
  while (i < value.size()) {
    if (value[i] == '"') {
      if (i + 1 < value.size() && value[i + 1] == '"') {
        field += '"';
        i += 2;
        continue;
      }
      pos = i + 1;
      return field;
    }
    field += value[i++];
  }
  // No closing quote: the rest without its last character.
  if (!field.empty()) field.pop_back();
  pos = value.size();
  return field;
}

}  // namespace

std::vector<std::string> SplitItemLine(std::string_view line, Reading reading) {
  // A NUL ends the text, as it would for a C string; without this cut a NUL would be
  // a field end that no blank-skipping step moves past.
  const std::string_view value = ValuePart(line.substr(0, line.find('\0')));
  std::vector<std::string> fields;
  const bool gbk = reading == Reading::kLegacy;
  std::size_t pos = 0;
  const auto skip_blanks = [&] {
    while (pos < value.size() && IsBlank(value[pos])) ++pos;
  };
  skip_blanks();
  while (pos < value.size()) {
    if (value[pos] == '"') {
      fields.push_back(QuotedField(value, pos));
    } else {
      const std::size_t start = pos;
      while (pos < value.size() && !EndsField(value[pos])) {
        pos += gbk && text::IsGbkLeadByte(static_cast<unsigned char>(value[pos])) ? 2 : 1;
      }
      pos = std::min(pos, value.size());
      fields.emplace_back(value.substr(start, pos - start));
    }
    skip_blanks();
    if (pos < value.size() && value[pos] == '&') {
      if (pos + 1 == value.size()) fields.emplace_back();
      ++pos;
      skip_blanks();
    }
  }
  return fields;
}

ItemLine ReadItemLine(std::string_view line, std::size_t number, Reading reading) {
  ItemLine item;
  item.number = number;
  if (line.size() > kMaxItemLineBytes) {
    item.too_long = true;
    return item;
  }
  std::vector<std::string> fields = SplitItemLine(line, reading);
  std::optional<std::string>* const slots[] = {&item.address, &item.sequence,
                                               &item.item_id, &item.mode};
  for (std::size_t i = 0; i < fields.size() && i < std::size(slots); ++i) {
    *slots[i] =
        reading == Reading::kLegacy ? text::AnsiToUtf8(fields[i]) : std::move(fields[i]);
  }
  return item;
}

std::optional<HarvestTarget> TargetFromDigit(std::string_view field) {
  if (field == "0") return HarvestTarget::kMain;
  if (field == "1") return HarvestTarget::kDescription;
  if (field == "2") return HarvestTarget::kAll;
  if (field == "3") return HarvestTarget::kVideo;
  return std::nullopt;
}

std::optional<std::string> ItemIdProblem(std::string_view item_id, Reading reading) {
  if (item_id.empty()) return "it is empty";
  if (item_id.size() > kMaxItemIdBytes)
    return "it is longer than " + std::to_string(kMaxItemIdBytes) + " bytes";
  if (item_id.back() == '.' || item_id.back() == ' ')
    return "it ends in a dot or a blank, which Windows drops";
  for (std::size_t i = 0; i < item_id.size(); ++i) {
    const auto byte = static_cast<unsigned char>(item_id[i]);
    if (byte < 0x20 || byte == 0x7F) return "it holds a control character";
    if (byte == '/' || byte == '\\' || byte == ':') return "it holds a path separator";
    if (std::string_view("<>\"|?*").find(static_cast<char>(byte)) !=
        std::string_view::npos)
      return std::string("it holds \"") + static_cast<char>(byte) +
             "\", which Windows forbids in names";
    // A lead byte takes the next byte along as its second: never "/" nor a control
    // byte in GBK, but possibly "\\", which is then no separator.
    if (reading == Reading::kLegacy && text::IsGbkLeadByte(byte)) {
      if (i + 1 == item_id.size()) return "it ends in half a character";
      const auto second = static_cast<unsigned char>(item_id[i + 1]);
      if (second < 0x40 || second == 0x7F) return "it holds a broken character";
      ++i;
    }
  }
  // Windows gives a device for these names, whatever follows a dot.
  const std::string stem = text::AsciiLowered(item_id.substr(0, item_id.find('.')));
  const bool numbered = stem.size() == 4 &&
                        (stem.starts_with("com") || stem.starts_with("lpt")) &&
                        stem[3] >= '0' && stem[3] <= '9';
  if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul" || numbered)
    return "Windows reserves the name for a device";
  return std::nullopt;
}

bool IsSafeItemId(std::string_view item_id, Reading reading) {
  return !ItemIdProblem(item_id, reading);
}

}  // namespace harvest
