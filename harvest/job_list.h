// harvest/job_list.h: the job list, the user's file of product-page addresses beside
// the executable, one address per line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace harvest {

// One entry per line of the job list, in file order (GBK bytes).
using UrlList = std::vector<std::string>;

// Reads the whole file and cuts it into lines: CR LF, a lone CR and a lone LF each end
// a line, LF CR is two breaks, a break at the very end opens no further line, the first
// NUL ends the text. Nothing is trimmed; empty lines stay. Fails with the detail
// "Cannot open file "<path>". <the system's description>".
base::Result<UrlList> LoadJobList(const std::string& path);

// Writes the lines of `text` (cut at CR LF, CR or LF), each followed by CR LF, creating
// the file or emptying it first. No byte-order mark. Fails with the detail
// "Cannot create file "<path>". <the system's description>".
base::Result<void> SaveTextFile(const std::string& path, std::string_view text);

}  // namespace harvest
