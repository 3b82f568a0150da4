// base/system_error.h: an operating-system failure as the engine's Error.
#pragma once

#include <string>

#include "base/result.h"

namespace base {

// `code` with the detail "<context>: <the system's description of `error`>", for
// example "cannot create /x/a.jpg.part-12-0: Permission denied", and the cause that
// `error` names (CauseOfErrno). `error` is an errno value. Any thread.
Error SystemError(const std::string& context, int error, ErrorCode code = ErrorCode::kIo);

// The cause an errno value names: ENOSPC is kNoSpace, EROFS kReadOnly, EACCES
// kPermission, ENOENT kNotFound, ...; kOther for a value without one of its own.
Cause CauseOfErrno(int error);

// The system's description of `error`, without the full stops, blanks and line breaks
// that some descriptions end in. Any thread.
std::string SystemErrorText(int error);

}  // namespace base
