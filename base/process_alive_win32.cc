#include <windows.h>

#include "base/process_alive.h"

namespace base {

bool ProcessAlive(unsigned long process_id) {
  if (process_id == 0) return false;
  HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(process_id));
  if (process == nullptr) return ::GetLastError() != ERROR_INVALID_PARAMETER;
  // A handle may outlive its process: an ended one is signalled.
  const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return running;
}

}  // namespace base
