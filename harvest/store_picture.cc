/*
 * Takes a picture from its address to its final name in two steps joined by a
 * base::FileReplacement, which carries the temporary file from the download to the commit.
 * StorePicture() runs both in order; callers that split them must hand the result of the first to
 * the second.
 */
#include "harvest/store_picture.h"

#include <new>
#include <string>
#include <utility>

#include "imaging/stamp_caption.h"
#include "net/download_to_file.h"

namespace harvest {

base::Result<base::FileReplacement> DownloadPicture(const PictureRequest& request) {
  base::Result<base::FileReplacement> file = base::FileReplacement::Begin(request.target);
  if (!file) return file;
  net::TransferOptions options = request.transfer;
  // Overwrites even when request.cancel is null, so a cancel pointer set inside request.transfer
  // never takes effect.
  options.cancel = request.cancel;
  if (base::Result<void> done = net::DownloadInto(request.address, *file, options); !done)
    return std::unexpected(done.error());
  return file;
}

namespace {

base::Result<void> Stamp(const std::string& path, const std::string& caption,
                         const imaging::StampOptions& options) {
  try {
    // Source and destination are the same path, so the bytes to commit stay in the one temporary
    // file.
    return imaging::TryStampCaption(path, caption, path, options);
  } catch (const std::bad_alloc&) {
    // Turns running out of memory into an ordinary Error, so it follows the same path as a picture
    // that cannot be stamped.
    return base::Fail(base::ErrorCode::kTooLarge,
                      "too little memory to stamp the picture");
  }
}

}  // namespace

base::Result<void> FinishPicture(const PictureRequest& request,
                                 base::FileReplacement downloaded) {
  imaging::StampOptions options;
  options.legacy = request.reading == Reading::kLegacy;
  options.style = request.style;
  // Stamped in place: only this download's bytes are ever stamped, never a picture an
  // earlier run left under the target's name.
  const base::Result<void> stamped =
      Stamp(downloaded.temporary_path(), request.caption, options);
  // A failed stamp ends only the current reading; under kLegacy the error is ignored and control
  // falls through to Commit().
  if (!stamped && !options.legacy) {
    downloaded.Abandon();
    return stamped;
  }
  return downloaded.Commit();
}

base::Result<void> StorePicture(const PictureRequest& request) {
  base::Result<base::FileReplacement> downloaded = DownloadPicture(request);
  if (!downloaded) return std::unexpected(downloaded.error());
  return FinishPicture(request, std::move(*downloaded));
}

}  // namespace harvest
