// base/sha256.h: the SHA-256 digest, for telling whether a stored file is still the
// one a run wrote.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace base {

// The digest of `bytes` as 64 lowercase hexadecimal digits. Any thread.
std::string Sha256Hex(std::string_view bytes);

// The digest of the file at `path`, read in pieces. Fails with kIo when it cannot be
// opened or read.
Result<std::string> FileSha256Hex(const std::string& path);

}  // namespace base
