#include "harvest/store_picture.h"

#include <utility>

#include "imaging/stamp_caption.h"
#include "net/download_to_file.h"

namespace harvest {

base::Result<base::FileReplacement> DownloadPicture(const PictureRequest& request) {
  base::Result<base::FileReplacement> file = base::FileReplacement::Begin(request.target);
  if (!file) return file;
  net::TransferOptions options;
  options.cancel = request.cancel;
  if (base::Result<void> done = net::DownloadInto(request.address, *file, options); !done)
    return std::unexpected(done.error());
  return file;
}

base::Result<void> FinishPicture(const PictureRequest& request,
                                 base::FileReplacement downloaded) {
  // Stamped in place: only this download's bytes are ever stamped, never a picture an
  // earlier run left under the target's name.
  imaging::StampCaption(downloaded.temporary_path(), request.caption,
                        downloaded.temporary_path());
  return downloaded.Commit();
}

base::Result<void> StorePicture(const PictureRequest& request) {
  base::Result<base::FileReplacement> downloaded = DownloadPicture(request);
  if (!downloaded) return std::unexpected(downloaded.error());
  return FinishPicture(request, std::move(*downloaded));
}

}  // namespace harvest
