/*
 * Turns an errno value into text through strerror and appends it to the caller's context as an
 * Error's detail.
 */
#include "base/system_error.h"

#include <cstring>

namespace base {

std::string SystemErrorText(int error) {
  std::string description = std::strerror(error);
  // The empty check comes first because back() needs at least one character.
  while (!description.empty() &&
         (description.back() == '.' || description.back() == ' ' ||
          description.back() == '\r' || description.back() == '\n')) {
    description.pop_back();
  }
  return description;
}

Error SystemError(const std::string& context, int error, ErrorCode code) {
  return Error{code, context + ": " + SystemErrorText(error)};
}

}  // namespace base
