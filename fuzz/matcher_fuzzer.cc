// The Matcher with the four patterns of the harvest over arbitrary subjects, each
// against a reference scanner: a literal opening, the shortest run of non-newline
// bytes, then the pattern's closing; a failed start is retried one byte later. No search
// may cost the regex library more than a bound linear in the subject, counted in its
// match-limit units (under the JIT, over every start position one search tries): a page
// that makes one search walk the rest of a line from opening after opening fails here.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/matcher.h"

namespace {

constexpr std::string_view kNewlines = "\n\v\f\r\x85";

// Where the pattern's closing first begins at or after `from`, and its length; npos
// when it does not occur. No closing holds a newline byte.
using Closing = std::function<std::pair<std::size_t, std::size_t>(std::string_view subject,
                                                                  std::size_t from)>;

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

// Each opening is tried on its own: its match ends at the first closing behind it,
// unless a newline comes first. Quadratic on a line of many openings, but with library
// searches in place of a step per byte, so the fuzzer keeps its pace.
std::vector<Match> ReferenceScan(const Pattern& pattern, std::string_view subject) {
  std::vector<Match> matches;
  std::size_t from = 0;
  while (true) {
    const std::size_t start = subject.find(pattern.opening, from);
    if (start == std::string_view::npos) break;
    const std::size_t group_start = start + pattern.opening.size();
    const auto [at, length] = pattern.closing(subject, group_start);
    const bool closes =
        at != std::string_view::npos &&
        subject.substr(group_start, at - group_start).find_first_of(kNewlines) ==
            std::string_view::npos;
    if (closes) {
      matches.push_back({std::string(subject.substr(start, at + length - start)),
                         std::string(subject.substr(group_start, at - group_start))});
      from = at + length;
    } else {
      from = start + 1;
    }
  }
  return matches;
}

Closing Literal(std::string_view closing) {
  return [closing](std::string_view subject, std::size_t from) {
    return std::pair{subject.find(closing, from), closing.size()};
  };
}

// "_50x50", any byte but a newline, "jpg".
std::pair<std::size_t, std::size_t> ThumbnailSuffix(std::string_view subject,
                                                    std::size_t from) {
  for (std::size_t at = subject.find("_50x50", from); at != std::string_view::npos;
       at = subject.find("_50x50", at + 1)) {
    if (at + 10 <= subject.size() && kNewlines.find(subject[at + 6]) == std::string_view::npos &&
        subject.substr(at + 7, 3) == "jpg")
      return {at, 10};
  }
  return {std::string_view::npos, 0};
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
