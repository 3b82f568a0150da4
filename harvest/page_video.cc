/*
 * Looks tags up in a lowered copy of the page and cuts values from the original at the same
 * offsets, so the two texts must agree in every position. JSON-LD scripts are searched before the
 * video elements are looked at. An address that is not http or https counts as not found, and the
 * search goes on to the next candidate.
 */
#include "harvest/page_video.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "harvest/picture_address.h"
#include "text/ascii_case.h"
#include "text/json_reading.h"
#include "text/replace_all.h"

namespace harvest {
namespace {

using nlohmann::json;

// A VideoObject nested this deep in the JSON-LD is no product's video.
constexpr int kMaxLdDepth = 8;

std::string WebAddress(std::string_view written) {
  std::string address =
      CompleteAddress(text::ReplaceAll(std::string(written), "&amp;", "&"));
  return IsWebAddress(address) ? address : std::string();
}

// Depth first: an object is tried itself before its members, and the first usable address ends the
// walk. In {"@graph":[{"@type":"VideoObject"}]} the root is depth 0, the array 1 and the
// VideoObject 2.
std::string LdVideo(const json& value, int depth) {
  if (depth > kMaxLdDepth) return {};
  if (value.is_array()) {
    for (const json& entry : value)
      if (std::string found = LdVideo(entry, depth + 1); !found.empty()) return found;
    return {};
  }
  if (!value.is_object()) return {};
  const auto type = value.find("@type");
  const auto url = value.find("contentUrl");
  if (type != value.end() && type->is_string() && *type == "VideoObject" &&
      url != value.end() && url->is_string()) {
    if (std::string address = WebAddress(url->get_ref<const std::string&>());
        !address.empty())
      return address;
  }
  // nlohmann::json keeps an object's members sorted by key, so among several nested videos the
  // first by key wins, not the first written.
  for (const auto& [key, member] : value.items())
    if (std::string found = LdVideo(member, depth + 1); !found.empty()) return found;
  return {};
}

// The value of the attribute `name` inside the tag text `tag` (from "<" to ">"), quoted
// or bare; none when the tag has no such attribute.
std::optional<std::string_view> Attribute(std::string_view tag, std::string_view lowered,
                                          std::string_view name) {
  // A match inside a longer name is passed over: in "data-src" the byte before is "-", and in
  // "srcset" the byte behind is "s" where "=" is wanted.
  for (std::size_t at = lowered.find(name); at != std::string_view::npos;
       at = lowered.find(name, at + 1)) {
    const char before = at > 0 ? lowered[at - 1] : ' ';
    if (before != ' ' && before != '\t' && before != '\n' && before != '\r') continue;
    std::size_t pos = at + name.size();
    while (pos < tag.size() && tag[pos] == ' ') ++pos;
    if (pos >= tag.size() || tag[pos] != '=') continue;
    ++pos;
    while (pos < tag.size() && tag[pos] == ' ') ++pos;
    if (pos >= tag.size()) return std::nullopt;
    if (tag[pos] == '"' || tag[pos] == '\'') {
      const std::size_t end = tag.find(tag[pos], pos + 1);
      if (end == std::string_view::npos) return std::nullopt;
      return tag.substr(pos + 1, end - pos - 1);
    }
    std::size_t end = pos;
    while (end < tag.size() && tag[end] != ' ' && tag[end] != '>') ++end;
    return tag.substr(pos, end - pos);
  }
  return std::nullopt;
}

std::string JsonLdVideo(std::string_view page, std::string_view lowered) {
  constexpr std::string_view kOpen = "<script type=\"application/ld+json\"";
  for (std::size_t at = lowered.find(kOpen); at != std::string_view::npos;
       at = lowered.find(kOpen, at + 1)) {
    const std::size_t start = lowered.find('>', at);
    if (start == std::string_view::npos) return {};
    const std::size_t end = lowered.find("</script", start);
    // No closing tag from here on means none for a later script either, so the search can stop.
    if (end == std::string_view::npos) return {};
    const json data = text::ReadJson(page.substr(start + 1, end - start - 1));
    if (std::string found = LdVideo(data, 0); !found.empty()) return found;
  }
  return {};
}

// The video's own src wins over its source elements; a video that yields no usable address leaves
// the turn to the next one.
std::string PlayerVideo(std::string_view page, std::string_view lowered) {
  for (std::size_t at = lowered.find("<video"); at != std::string_view::npos;
       at = lowered.find("<video", at + 1)) {
    const std::size_t tag_end = lowered.find('>', at);
    if (tag_end == std::string_view::npos) return {};
    const std::string_view tag = page.substr(at, tag_end - at);
    if (std::optional<std::string_view> src =
            Attribute(tag, lowered.substr(at, tag.size()), "src")) {
      if (std::string address = WebAddress(*src); !address.empty()) return address;
    }
    std::size_t close = lowered.find("</video", tag_end);
    if (close == std::string_view::npos) close = lowered.size();
    std::string first;
    // npos is greater than any `close`, so a failed find ends the loop just as a source behind
    // this video does.
    for (std::size_t source = lowered.find("<source", tag_end); source < close;
         source = lowered.find("<source", source + 1)) {
      const std::size_t source_end = std::min(lowered.find('>', source), close);
      const std::string_view source_tag = page.substr(source, source_end - source);
      std::optional<std::string_view> src =
          Attribute(source_tag, lowered.substr(source, source_tag.size()), "src");
      if (!src) continue;
      std::string address = WebAddress(*src);
      if (address.empty()) continue;
      if (address.find("definition=h265") == std::string::npos) return address;
      // Held back: an h265 address is returned only when no later source of this video gives
      // another kind.
      if (first.empty()) first = std::move(address);
    }
    if (!first.empty()) return first;
  }
  return {};
}

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::string PageVideo(std::string_view page) {
  const std::string lowered = text::AsciiLowered(page);
  if (std::string found = JsonLdVideo(page, lowered); !found.empty()) return found;
  return PlayerVideo(page, lowered);
}

bool IsHlsAddress(std::string_view address) {
  const std::string_view path = address.substr(0, address.find_first_of("?#"));
  // The size test keeps size() - 5 from wrapping round on a shorter path.
  return path.size() >= 5 &&
         text::EqualsIgnoringAsciiCase(path.substr(path.size() - 5), ".m3u8");
}

std::string ModuleVideo(std::string_view video_uid, std::string_view video_id) {
  if (!AllDigits(video_uid) || !AllDigits(video_id)) return {};
  return "https://cloud.video.taobao.com/play/u/" + std::string(video_uid) +
         "/p/1/e/6/t/10301/" + std::string(video_id) + ".mp4";
}

}  // namespace harvest
