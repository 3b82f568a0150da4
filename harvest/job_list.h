// harvest/job_list.h: the job list, the user's file of product-page addresses beside
// the executable, one address per line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "harvest/harvest_target.h"

namespace harvest {

// One entry per line of the job list, in file order (GBK bytes).
using UrlList = std::vector<std::string>;

// Far beyond any list a seller keeps: a larger list, from a file or standard input, is
// no job list and is refused before anything is made.
inline constexpr std::uint64_t kMaxJobListBytes = 256ull << 20;
// Lines, blank ones included: each costs the run a little memory however short it is.
inline constexpr std::size_t kMaxJobListLines = 1'000'000;

// The lines of a job list's bytes: CR LF, a lone CR and a lone LF each end a line, LF
// CR is two breaks, a break at the very end opens no further line. A NUL or another
// control byte stays in its line, which the harvest then reports invalid by its number.
// A list in UTF-16 with its byte-order mark (either order) comes as UTF-8 behind a
// UTF-8 byte-order mark, as a list saved in UTF-8 would. Nothing is trimmed; empty
// lines stay. Fails with kTooLarge, the detail "holds more than 1000000 lines", past
// kMaxJobListLines. Any thread.
base::Result<UrlList> JobListLines(std::string_view bytes);

// Reads the whole file and cuts it into lines as JobListLines does. Fails with the
// detail "Cannot open file "<path>". <the system's description>" (or the bound it is
// past).
base::Result<UrlList> LoadJobList(const std::string& path);

// The lines of `list` that are products, as 0-based indices in file order. With
// Reading::kCurrent a UTF-8 byte-order mark at the start of the first line is removed
// from it, and these lines are no product: the one-line hint a new job list holds
// (MakeJobList's), lines of blanks only, and a line repeated later in the list (blanks
// at its ends ignored), which counts once, where it first stands. With
// Reading::kLegacy every line is a product, as it always was.
std::vector<std::size_t> TakeProductLines(UrlList& list, Reading reading);

// Writes the lines of `text` (cut at CR LF, CR or LF), each followed by CR LF, creating
// the file or emptying it first. No byte-order mark. Fails with the detail
// "Cannot create file "<path>". <the system's description>".
base::Result<void> SaveTextFile(const std::string& path, std::string_view text);

}  // namespace harvest
