// text/normalize_lines.h: the one rule for cutting a text into lines, shared by the
// job list and by NormalizeLines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace text {

// The lines of `text`, without their line breaks. A line ends at CR LF, at a lone CR
// or at a lone LF; an LF directly followed by a CR is two breaks with an empty line
// between. A break at the very end opens no further line. The first NUL byte ends
// the text, unless `at_nul` keeps it (a job list's line holding one is invalid, never
// the end of the list). An empty text (or one that starts with NUL) has no lines. The
// views point into `text`. Any thread.
enum class AtNul { kEnd, kKeep };
std::vector<std::string_view> CutLines(std::string_view text, AtNul at_nul = AtNul::kEnd);

// `text` with every line (as CutLines cuts it) followed by CR LF, the last one too:
// a non-empty result always ends in CR LF. Any thread.
std::string NormalizeLines(std::string_view text);

}  // namespace text
