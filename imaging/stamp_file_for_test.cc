/*
 * Reads the whole source, stamps it in memory and only then turns to the destination. Each stage
 * returns its error at once, so a failed read or stamp never reaches ReplacePictureFile.
 * StampCaption runs the same path but drops the returned error and swallows exceptions.
 */
#include "imaging/stamp_file_for_test.h"

#include <utility>

#include "imaging/picture_file.h"

namespace imaging {

base::Result<void> TryStampCaption(const std::string& src_path,
                                   const std::string& caption,
                                   const std::string& dst_path,
                                   const StampOptions& options) {
  base::Result<std::string> source = ReadPictureFile(src_path);
  if (!source) return std::unexpected(source.error());
  // The bytes are moved out of source here, so nothing below may read it again.
  base::Result<std::string> stamped = StampPicture(std::move(*source), caption, options);
  if (!stamped) return std::unexpected(stamped.error());
  return ReplacePictureFile(dst_path, *stamped);
}

void StampCaption(const std::string& src_path, const std::string& caption,
                  const std::string& dst_path, const StampOptions& options) {
  try {
    (void)TryStampCaption(src_path, caption, dst_path, options);
  } catch (...) {
    // Too little memory for a raster ends this picture only; it stays as it was.
  }
}

}  // namespace imaging
