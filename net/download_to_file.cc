#include "net/download_to_file.h"

#include "net/transfer_loop.h"

namespace net {

base::Result<void> DownloadInto(const std::string& url, base::FileReplacement& file,
                                const TransferOptions& options) {
  if (url.empty())
    return base::Fail(base::ErrorCode::kInvalidArgument, "empty address",
                      base::Cause::kNoAddress);
  // The loop opens the temporary file by its path; on Windows it could not while this
  // handle holds it.
  if (base::Result<void> closed = file.Close(); !closed) return closed;
  TransferLoop& loop = options.loop ? *options.loop : TransferLoop::Shared();
  return loop
      .Download(
          DownloadOrder{.url = url, .path = file.temporary_path(), .options = options})
      .get();
}

bool DownloadToFile(const std::string& url, const std::string& path) {
  try {
    if (url.empty() || path.empty()) return false;
    base::Result<base::FileReplacement> file = base::FileReplacement::Begin(path);
    if (!file) return false;
    return DownloadInto(url, *file).has_value() && file->Commit().has_value();
  } catch (...) {
    return false;
  }
}

}  // namespace net
