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

// One entry per line of the job list, in file order: GBK bytes in the legacy reading,
// UTF-8 in today's.
using UrlList = std::vector<std::string>;

// How today's reading takes a job list's bytes: the encodings a seller's editor saves.
enum class ListEncoding {
  kUtf8,     // valid UTF-8 throughout: what Linux editors write
  kUtf8Bom,  // UTF-8 behind its byte-order mark: Windows Notepad's default
  kGbk,      // anything else: a Chinese Windows editor's ANSI
};

// Which of them `bytes` are in.
ListEncoding JobListEncoding(std::string_view bytes);

// Far beyond any list a seller keeps: a larger list, from a file or standard input, is
// no job list and is refused before anything is made.
inline constexpr std::uint64_t kMaxJobListBytes = 256ull << 20;
// Lines, blank ones included: each costs the run a little memory however short it is.
inline constexpr std::size_t kMaxJobListLines = 1'000'000;

// The job list's text cut into lines: CR LF, a lone CR and a lone LF each end a line,
// LF CR is two breaks, a break at the very end opens no further line. A NUL or another
// control byte stays in its line, which the harvest then reports invalid by its number;
// it never ends the list. Nothing is trimmed; empty lines stay. A list in UTF-16 behind
// its byte-order mark (either order) is read as the same text in UTF-8 behind a UTF-8
// mark would be. Reading::kLegacy keeps the bytes as they are (GBK; a byte-order mark
// stays in front of the first line, as it always did; UTF-16 comes as GBK).
// Reading::kCurrent decodes them to UTF-8 as JobListEncoding says, without the mark; a
// GBK byte that starts no character becomes U+FFFD. Fails with kTooLarge, the detail
// "holds more than 1000000 lines", past kMaxJobListLines.
base::Result<UrlList> JobListLines(std::string_view bytes, Reading reading);

// Reads the whole file as JobListLines. Fails with the detail "Cannot open file
// "<path>". <the system's description>" (kIo), or "The job list "<path>" holds more
// than 1000000 lines" (kTooLarge).
base::Result<UrlList> LoadJobList(const std::string& path,
                                  Reading reading = Reading::kLegacy);

// The lines of `list` that are products, as 0-based indices in file order. With
// Reading::kCurrent (`list` UTF-8) a UTF-8 byte-order mark at the start of the first
// line is removed from it, and these lines are no product: the one-line hint a new job
// list holds (MakeJobList's, in whichever encoding it was saved), lines of blanks only,
// and a line repeated later in the list (blanks at its ends ignored), which counts once,
// where it first stands. With Reading::kLegacy every line is a product, as it always was.
std::vector<std::size_t> TakeProductLines(UrlList& list, Reading reading);

// Writes the lines of `text` (cut at CR LF, CR or LF), each followed by CR LF, creating
// the file or emptying it first. No byte-order mark: the bytes of `text` go out as they
// are. Fails with the detail "Cannot create file "<path>". <the system's description>".
base::Result<void> SaveTextFile(const std::string& path, std::string_view text);

}  // namespace harvest
