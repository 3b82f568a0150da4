// imaging/picture_file.h: a picture file read whole and replaced whole, so that a
// source and destination may be the same file and a picture on disk is never left
// half-written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace imaging {

// Files larger than this are not read: no product picture comes near it.
inline constexpr std::uint64_t kMaxPictureFileBytes = 256ull << 20;

// The whole content of the regular file at `path`. Fails with kIo when it is missing,
// not a regular file (a named pipe included, without waiting for a writer) or cannot
// be read, kTooLarge past kMaxPictureFileBytes.
base::Result<std::string> ReadPictureFile(const std::string& path);

// Makes `bytes` the content of `path`: written to a new temporary file beside it,
// which is then renamed over it. A failure (a missing folder, a directory or a file
// that may not be written at `path`, a full disk) removes the temporary file and
// leaves `path` as it was; a process that ends mid-write can leave only the
// temporary file behind, never a cut-off `path`. An existing file keeps its
// permission bits. Not flushed to the disk: this guards against crashes of the
// process, not against losing power. Any thread, one call per path at a time.
base::Result<void> ReplacePictureFile(const std::string& path, std::string_view bytes);

// Makes `bytes` the content of the existing regular file at `path` in place, without a
// temporary file: for a file only its writer knows of (a temporary file itself), since
// a failure (kIo: missing, not writable, a full disk) or an end of the process midway
// leaves it cut off. Any thread, one call per path at a time.
base::Result<void> RewritePictureFile(const std::string& path, std::string_view bytes);

}  // namespace imaging
