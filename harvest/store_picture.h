// harvest/store_picture.h: one picture of a product, from its address to a stamped file
// under its final name. The download goes into a temporary file beside the target and
// is stamped there; only then is it renamed over the target, so a final name only ever
// holds a picture this program has finished, and a failed download leaves the file an
// earlier run stored exactly as it was.
//
// The two steps are separate so that downloads and stamping can run apart: any thread
// may run either, for different pictures at once.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "base/replace_file.h"
#include "base/result.h"
#include "harvest/harvest_target.h"
#include "imaging/caption_style.h"
#include "net/transfer_options.h"

namespace harvest {

struct PictureRequest {
  std::string address;  // as the page names it
  std::string target;   // the final path
  std::string caption;  // GBK
  Reading reading = Reading::kCurrent;
  const std::atomic<bool>* cancel = nullptr;  // a run's stop; may be null
  // The download's options (the current reading's); `cancel` replaces theirs.
  net::TransferOptions transfer{};
  // The current reading's caption; null: `caption` in imaging::DefaultCaptionStyle.
  std::shared_ptr<const imaging::CaptionStyle> style = nullptr;
};

// Step one: the download, whole, in a closed temporary file beside the target. Fails
// as net::DownloadFile does; nothing is left behind on failure.
base::Result<base::FileReplacement> DownloadPicture(const PictureRequest& request);

// Step two: the caption stamped onto the downloaded file, which then replaces the
// target. With Reading::kCurrent the picture is read by its bytes (JPEG, PNG, GIF, WebP,
// AVIF) and stored as a stamped JPEG, or not at all: a download that cannot be stamped
// (an HTML error page, an empty or cut-short body, a picture past the bounds) fails with
// the stamper's Error, whose detail says why, and the target keeps what an earlier run
// stored there, or stays absent. With Reading::kLegacy only JPEGs are stamped and a
// picture that cannot be stamped is stored as it came, as the harvest always did. Fails
// with kIo when the target cannot be replaced. The temporary file is removed on every
// failure.
base::Result<void> FinishPicture(const PictureRequest& request,
                                 base::FileReplacement downloaded);

// Both steps.
base::Result<void> StorePicture(const PictureRequest& request);

}  // namespace harvest
