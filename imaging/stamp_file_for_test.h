// imaging/stamp_file_for_test.h: a picture file stamped into another, for the tests
// and benchmarks that stamp files the way the harvest's stored pictures are stamped.
// The harvest itself stamps the bytes it has downloaded (StampPicture) and stores
// them through its staged picture.
#pragma once

#include <string>

#include "base/result.h"
#include "imaging/stamp_caption.h"

namespace imaging {

// Reads `src_path` whole, stamps it as StampPicture does and writes the result to
// `dst_path`; the two may name the same file. `dst_path` changes only when the whole
// new picture has been written (through a temporary file beside it): on any failure
// it stays as it was, or absent. Fails like StampPicture, and with kIo for files that
// cannot be read or written, kTooLarge for files past kMaxPictureFileBytes. Lets
// std::bad_alloc through, which StampCaption catches. Any thread, several at once.
base::Result<void> TryStampCaption(const std::string& src_path,
                                   const std::string& caption,
                                   const std::string& dst_path,
                                   const StampOptions& options = {});

// TryStampCaption that never throws and reports nothing: a picture that cannot be
// stamped stays as it was.
void StampCaption(const std::string& src_path, const std::string& caption,
                  const std::string& dst_path, const StampOptions& options = {});

}  // namespace imaging
