/*
 * Closes the owned handle unless it is null or INVALID_HANDLE_VALUE.
 */
#include <windows.h>

#include "base/windows_handle.h"

namespace base {

WindowsHandle::~WindowsHandle() {
  if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

}  // namespace base
