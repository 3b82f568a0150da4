/*
 * Builds an Error from a Windows error code in two steps. A code that ErrnoOf can translate takes
 * its text and cause from SystemError, and another code takes its text from Windows itself.
 * CauseOf then overrides the cause where it knows a more exact one.
 */
#include <windows.h>

#include <cerrno>
#include <optional>
#include <string>

#include "base/system_error.h"
#include "base/wide_path.h"
#include "base/windows_error.h"

namespace base {
namespace {

// Zero means that no errno value matches, and sends WindowsError to the system's own description.
int ErrnoOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    // ENAMETOOLONG and EINVAL have no case in CauseOfErrno, so these codes gain the C runtime's
    // wording but keep the cause kOther.
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
      return EINVAL;
    default:
      return 0;
  }
}

// The wide message, in UTF-8 as the engine's texts are: the narrow one would be in
// the ANSI code page.
std::string SystemDescription(DWORD code) {
  // Starts as null so that LocalFree below has nothing to free when no message was found.
  wchar_t* message = nullptr;
  // Windows allocates the buffer and stores its address in message, hence the cast. Without
  // IGNORE_INSERTS, a placeholder such as %1 in a message would call for arguments that are not
  // passed.
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                         FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::string text = length > 0 ? NarrowPath(std::wstring_view(message, length))
                                : "error " + std::to_string(code);
  // Freed only now, because text has to be copied out of the buffer first.
  LocalFree(message);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' ||
                           text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  return text;
}

// Codes whose cause their errno value would not name.
std::optional<Cause> CauseOf(DWORD code) {
  switch (code) {
    case ERROR_WRITE_PROTECT:
      return Cause::kReadOnly;
    case ERROR_NOT_READY:
    case ERROR_INVALID_DRIVE:
    case ERROR_DEV_NOT_EXIST:
      return Cause::kNoDrive;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return Cause::kOutOfMemory;
    default:
      return std::nullopt;
  }
}

}  // namespace

Error WindowsError(const std::string& context, unsigned long code) {
  Error error = ErrnoOf(code) != 0
                    ? SystemError(context, ErrnoOf(code))
                    : Error{ErrorCode::kIo, context + ": " + SystemDescription(code)};
  // ERROR_WRITE_PROTECT shows the override: ErrnoOf gives EACCES, so the cause is first
  // kPermission and then becomes kReadOnly, while the detail keeps the EACCES wording.
  if (const std::optional<Cause> cause = CauseOf(code)) error.cause = *cause;
  return error;
}

}  // namespace base
