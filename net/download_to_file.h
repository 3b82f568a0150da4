// net/download_to_file.h: a URL's resource stored in a file, as a whole or not at all,
// through the process's transfer loop (net/transfer_loop.h), whose rules hold: only
// http and https are spoken, on the first request and on every redirect, so an address
// cut from a page can never copy a local file or reach another protocol.
#pragma once

#include <string>

#include "base/replace_file.h"
#include "base/result.h"
#include "net/transfer_options.h"

namespace net {

// The body of a 2xx final response, written whole into `file`'s temporary file by the
// shared transfer loop (options.loop when set), and the file closed; the caller commits
// or abandons it. Waits for the outcome, which fails as DownloadDone (transfer_loop.h)
// says, kInvalidArgument for an empty address besides; `file` stays uncommitted. Any
// thread but the loop's.
base::Result<void> DownloadInto(const std::string& url, base::FileReplacement& file,
                                const TransferOptions& options = {});

// Downloads in a temporary file beside `path` and renames it over `path` only when a
// 2xx final response's body came whole; on any failure (those of DownloadInto, a
// missing folder, a target that cannot be replaced) the temporary file is removed and a
// file already at `path` stays as it was. False then. Never throws. Any thread but the
// loop's.
bool DownloadToFile(const std::string& url, const std::string& path);

}  // namespace net
