// base/windows_handle.h: a Windows kernel handle (a file, a process) that is closed when
// its owner goes. Built on Windows only; the handle is a HANDLE, spelt void* so that
// this header needs no <windows.h>.
#pragma once

namespace base {

class WindowsHandle {
 public:
  // Takes `handle`, which may be null or INVALID_HANDLE_VALUE (then nothing is closed).
  explicit WindowsHandle(void* handle) : handle_(handle) {}
  ~WindowsHandle();
  WindowsHandle(const WindowsHandle&) = delete;
  WindowsHandle& operator=(const WindowsHandle&) = delete;
  void* get() const { return handle_; }

 private:
  void* handle_;
};

}  // namespace base
