#include "harvest/staged_picture.h"

#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "base/replace_file.h"
#include "harvest/product_folder.h"
#include "imaging/picture_file.h"
#include "imaging/stamp_caption.h"

namespace harvest {
namespace {

// The stamped bytes of the downloaded file, read whole: the file is at most the
// transfer's 256 MiB bound, and the stamper holds a picture's bytes whole anyway.
base::Result<std::string> Stamped(const std::string& path, const std::string& caption,
                                  const imaging::StampOptions& options) {
  try {
    base::Result<std::string> bytes = imaging::ReadPictureFile(path);
    if (!bytes) return bytes;
    return imaging::StampPicture(std::move(*bytes), caption, options);
  } catch (const std::bad_alloc&) {
    return base::Fail(base::ErrorCode::kTooLarge,
                      "too little memory to stamp the picture");
  }
}

class FilePicture : public StagedPicture {
 public:
  FilePicture(PictureRequest request, base::FileReplacement file)
      : request_(std::move(request)),
        file_(std::move(file)),
        path_(file_->temporary_path()) {}

  const std::string& download_path() const override { return path_; }

  base::Result<void> Finish() override {
    base::FileReplacement file = std::move(*file_);
    file_.reset();
    imaging::StampOptions options;
    options.legacy = request_.reading == Reading::kLegacy;
    options.style = request_.style;
    // A product's pictures share its folder: that names the product to the decode
    // budget, which takes turns between products.
    options.product = std::hash<std::string>{}(
        std::filesystem::path(request_.target).parent_path().string());
    // Only this download's bytes are ever stamped, never a picture an earlier run left
    // under the target's name. The stamped picture goes back into the same temporary
    // file, so that one rename puts it in place.
    base::Result<std::string> stamped = Stamped(path_, request_.caption, options);
    if (stamped) {
      if (base::Result<void> written = imaging::RewritePictureFile(path_, *stamped);
          !written) {
        file.Abandon();
        return written;
      }
    } else if (!options.legacy) {
      file.Abandon();
      return std::unexpected(stamped.error());
    }
    return file.Commit();
  }

 private:
  const PictureRequest request_;
  std::optional<base::FileReplacement> file_;  // its end removes an unfinished download
  const std::string path_;
};

}  // namespace

base::Result<std::unique_ptr<StagedPicture>> StagePictureFile(PictureRequest request) {
  // Today's reading makes a product's folder with its first file only; the legacy
  // reading made its folders up front.
  if (request.reading == Reading::kCurrent) {
    if (base::Result<void> made = MakeFolderFor(request.target); !made)
      return std::unexpected(made.error());
  }
  base::Result<base::FileReplacement> file = base::FileReplacement::Begin(request.target);
  if (!file) return std::unexpected(file.error());
  // Closed, so that the download can rewrite it by its path.
  if (base::Result<void> closed = file->Close(); !closed)
    return std::unexpected(closed.error());
  return std::make_unique<FilePicture>(std::move(request), std::move(*file));
}

}  // namespace harvest
