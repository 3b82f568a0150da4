// text/matcher.h: walking the matches of a regular expression through a text, one
// after the other, and reading their capture groups.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace text {

// Patterns and subjects are bytes (the legacy reading's GBK, or UTF-8), matched byte
// for byte (no UTF-8 mode),
// case-sensitively; "." stops at every newline byte (0x0A..0x0D and 0x85), and no
// match is ever empty. Positions are bytes. A Matcher belongs to one thread at a
// time; separate Matchers may run on separate threads at once.
//
// A pattern of the form opening(.*?)closing, with plain bytes for the opening and plain
// bytes or "." for the closing (all four patterns of the harvest), is scanned in time
// linear in the subject: a line without a closing behind an opening is passed over
// whole instead of being tried from each of its openings.
class Matcher {
 public:
  Matcher();
  ~Matcher();
  Matcher(const Matcher&) = delete;
  Matcher& operator=(const Matcher&) = delete;

  // A pattern equal to the current one changes nothing. Another pattern is compiled
  // at the next NextMatch and forgets the last match; the scan position stays.
  void SetPattern(std::string_view pattern);
  // Copies `subject` (the caller may drop its own at once) and starts the scan at its
  // first byte; forgets the last match and keeps the compiled pattern.
  void SetSubject(std::string_view subject);
  // Searches from the scan position on and, on a match, moves the scan position
  // behind it. False when there is no further match, also when the match needs more
  // than 99 groups or the regex library gives up (its match limit). Fails with
  // kPattern when no pattern has been set or the pattern does not compile (the
  // library's message and the offset in the pattern).
  base::Result<bool> NextMatch();
  // The text of group n of the last match (0: the whole match); empty for a group
  // that did not take part, a group past the pattern's last, or without a match.
  std::string Group(int n) const;

  // The regex library's work bound for each search (its match limit, about one unit
  // for each byte a search steps over); 0 restores the library's default. For tests
  // and fuzzing, which set a bound linear in the subject.
  void SetMatchLimit(std::uint32_t units);
  // The last NextMatch returned false because the library gave up (a work, depth or
  // stack bound), not because there was no further match.
  bool SearchGaveUp() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace text
