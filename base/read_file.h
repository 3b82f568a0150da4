// base/read_file.h: a file's whole content, read at once.
#pragma once

#include <cstdint>
#include <string>

#include "base/result.h"

namespace base {

// What a symbolic link standing at the path itself means: files the program keeps for
// itself inside a folder the user can write refuse one, so that nobody's link makes
// them read or write somewhere else.
enum class FinalLink { kFollow, kRefuse };

// The whole content of the regular file at `path`, as bytes. Fails with kIo when it is
// missing, not a regular file (a named pipe included, without waiting for a writer) or
// cannot be read, kTooLarge when it holds more than `max_bytes`. The detail is always
// "cannot open <path>: <cause>" or "cannot read <path>: <cause>", the cause worded as
// SystemErrorText words it (a folder: "Is a directory"). A file that shrinks while it
// is read gives what it then holds. With FinalLink::kRefuse a symbolic link at `path`
// fails with kIo, the cause "a symbolic link". Any thread.
Result<std::string> ReadFile(const std::string& path, std::uint64_t max_bytes,
                             FinalLink link = FinalLink::kFollow);

}  // namespace base
