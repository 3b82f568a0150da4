// net/download_to_file.h: a URL's resource stored in a file, as a whole or not at all.
// Only http and https are spoken, on the first request and on every redirect, so an
// address cut from a page can never copy a local file or reach another protocol.
#pragma once

#include <string>

#include "base/replace_file.h"
#include "base/result.h"
#include "net/transfer_options.h"

namespace net {

// Downloads in a temporary file beside `path` and renames it over `path` only when a
// 2xx final response's body came whole; on any failure the temporary file is removed
// and a file already at `path` stays as it was. The folder of `path` must exist.
// Blanks inside `url` go out as %20. Failures: kUnsupported (a scheme other than
// http/https), kInvalidArgument (a Location holding a control byte), kHttpStatus (a
// final status outside 2xx), kNetwork (options.minimum_speed broken among them),
// kTooLarge (a body over 256 MiB), kIo (the file).
base::Result<void> DownloadFile(const std::string& url, const std::string& path,
                                const TransferOptions& options = {});

// The body of a 2xx final response, written whole into `file` and the file closed; the
// caller commits or abandons it. Fails as DownloadFile does, leaving `file` uncommitted.
base::Result<void> DownloadInto(const std::string& url, base::FileReplacement& file,
                                const TransferOptions& options = {});

// DownloadFile(...) succeeded. Never throws. Any thread.
bool DownloadToFile(const std::string& url, const std::string& path);

}  // namespace net
