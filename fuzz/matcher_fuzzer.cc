// The Matcher with the four patterns of the harvest over arbitrary subjects, each
// against a reference scanner: a literal opening, the shortest run of non-newline
// bytes, then the pattern's closing; a failed start is retried one byte later. No search
// may cost the regex library more work than a bound linear in the subject: a page that
// makes one search try opening after opening up to a line's end fails here.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "text/matcher.h"

namespace {

bool IsNewline(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (byte >= 0x0A && byte <= 0x0D) || byte == 0x85;
}

// The length of the pattern's closing at `at`, or 0 when it does not close there.
using Closing = std::function<std::size_t(std::string_view subject, std::size_t at)>;

struct Pattern {
  std::string_view text;
  std::string_view opening;
  Closing closing;
};

struct Match {
  std::string whole;
  std::string group;
  bool operator==(const Match&) const = default;
};

std::vector<Match> ReferenceScan(const Pattern& pattern, std::string_view subject) {
  std::vector<Match> matches;
  std::size_t from = 0;
  while (true) {
    const std::size_t start = subject.find(pattern.opening, from);
    if (start == std::string_view::npos) break;
    const std::size_t group_start = start + pattern.opening.size();
    std::size_t end = std::string_view::npos;
    for (std::size_t at = group_start; at <= subject.size(); ++at) {
      if (const std::size_t length = pattern.closing(subject, at); length > 0) {
        end = at + length;
        matches.push_back({std::string(subject.substr(start, end - start)),
                           std::string(subject.substr(group_start, at - group_start))});
        break;
      }
      if (at == subject.size() || IsNewline(subject[at])) break;
    }
    from = end == std::string_view::npos ? start + 1 : end;
  }
  return matches;
}

Closing Literal(std::string_view closing) {
  return [closing](std::string_view subject, std::size_t at) -> std::size_t {
    return subject.substr(at).starts_with(closing) ? closing.size() : 0;
  };
}

// "_50x50", any byte but a newline, "jpg".
std::size_t ThumbnailSuffix(std::string_view subject, std::size_t at) {
  const std::string_view rest = subject.substr(at);
  if (rest.size() < 10 || !rest.starts_with("_50x50") || IsNewline(rest[6]) ||
      rest.substr(7, 3) != "jpg") {
    return 0;
  }
  return 10;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Pattern kPatterns[] = {
      {R"p(item\/(.*?)\/)p", "item/", Literal("/")},
      {R"p(<img src="(.*?)_50x50.jpg)p", "<img src=\"", ThumbnailSuffix},
      {R"p("(.*?)")p", "\"", Literal("\"")},
      {R"p(src="(.*?)")p", "src=\"", Literal("\"")},
  };
  const std::string_view subject(reinterpret_cast<const char*>(data), size);
  text::Matcher matcher;
  // A match costs the library about one unit per byte it spans.
  matcher.SetMatchLimit(static_cast<std::uint32_t>(2 * size + 100));
  for (const Pattern& pattern : kPatterns) {
    const std::vector<Match> want = ReferenceScan(pattern, subject);
    // Twice: a new subject restarts the scan with the pattern already compiled.
    for (int round = 0; round < 2; ++round) {
      matcher.SetSubject(subject);
      matcher.SetPattern(pattern.text);
      std::vector<Match> got;
      while (true) {
        const base::Result<bool> found = matcher.NextMatch();
        if (!found.has_value()) std::abort();
        if (matcher.SearchGaveUp()) std::abort();
        if (!*found) break;
        if (got.size() > subject.size()) std::abort();
        got.push_back({matcher.Group(0), matcher.Group(1)});
        if (!matcher.Group(2).empty()) std::abort();
      }
      if (got != want) std::abort();
      const base::Result<bool> after = matcher.NextMatch();
      if (!after.has_value() || *after) std::abort();
    }
  }
  return 0;
}
