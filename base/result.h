// base/result.h: the one error type of the engine. Functions that can fail return a
// Result; the three edges (a window command, a product, a pool job) turn an Error into
// what the user sees. Error::cause says why, for the words users read; Error::detail
// names the technical detail for tests, logs and debugging.
#pragma once

#include <expected>
#include <string>
#include <utility>

#include "base/cause.h"

namespace base {

enum class ErrorCode {
  kInvalidArgument,  // an empty path, a missing field, a malformed address
  kIo,               // a file or folder that cannot be opened, read or written
  kPattern,          // a pattern that is empty or that the regex library rejects
  kNetwork,          // no connection, a broken connection, a time-out
  kHttpStatus,       // the server answered with a status that counts as failure
  kUnsupported,      // a scheme or format this program does not speak
  kTooLarge,         // a body or picture past the bound that protects memory
  kDecode,           // data that is not what it claims to be (a broken JPEG)
  kBusy,             // another run holds what this one needs (the save folder's lock)
};

struct Error {
  ErrorCode code;
  std::string detail;
  CauseCode cause = {};  // set where the failure happens; kOther where none fits
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> Fail(ErrorCode code, std::string detail,
                                   CauseCode cause = {}) {
  return std::unexpected<Error>(Error{code, std::move(detail), cause});
}

}  // namespace base
