/*
 * Turns an errno value into the two halves of an Error: a description for people and a Cause for
 * code to branch on. SystemError joins them, and takes the cause from the number alone, so the
 * wording of the description cannot change it.
 */
#include "base/system_error.h"

#include <cerrno>
#include <cstring>

namespace base {

std::string SystemErrorText(int error) {
  std::string description = std::strerror(error);
  // The emptiness test must come first: back() on an empty string is undefined, and a description
  // made only of these characters shrinks to nothing.
  while (!description.empty() &&
         (description.back() == '.' || description.back() == ' ' ||
          description.back() == '\r' || description.back() == '\n')) {
    description.pop_back();
  }
  return description;
}

Cause CauseOfErrno(int error) {
  switch (error) {
    case ENOSPC:
#ifdef EDQUOT
    // A used-up quota counts as a full disk; the guard lets platforms without this macro compile.
    case EDQUOT:
#endif
      return Cause::kNoSpace;
    case EROFS:
      return Cause::kReadOnly;
    case EACCES:
    case EPERM:
      return Cause::kPermission;
    case ENOENT:
      return Cause::kNotFound;
    case ENOTDIR:
    case EEXIST:
      return Cause::kFileInTheWay;
    case ENODEV:
    case ENXIO:
      return Cause::kNoDrive;
    case ENOMEM:
      return Cause::kOutOfMemory;
    case EFBIG:
      return Cause::kTooLarge;
    case ETIMEDOUT:
      return Cause::kTimedOut;
    case ECONNREFUSED:
    case EHOSTUNREACH:
    case ENETUNREACH:
      return Cause::kConnectionRefused;
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE:
      return Cause::kConnectionReset;
    default:
      return Cause::kOther;
  }
}

Error SystemError(const std::string& context, int error, ErrorCode code) {
  return Error{code, context + ": " + SystemErrorText(error), CauseOfErrno(error)};
}

}  // namespace base
