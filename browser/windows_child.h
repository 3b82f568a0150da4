// browser/windows_child.h: the browser's child process on Windows. The program gets two
// anonymous pipes as its C runtime's file descriptors 3 (what it reads) and 4 (what it
// writes), as Chromium's --remote-debugging-pipe expects them, and runs in a job object
// that ends it, and everything it starts, when this side lets go of it. Built on
// Windows only.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace browser {

struct WindowsChildLaunch {
  std::wstring program{};           // an absolute path
  std::vector<std::wstring> args{}; // argv[1..], quoted as the C runtime parses them
  std::wstring working_folder{};    // empty: this process's
  bool show_window = false;         // false: the child's windows start hidden
};

// One thread at a time. The destructor closes the pipes and the job: the child and its
// own children end.
class WindowsChild {
 public:
  // Fails with kUnsupported when the program cannot be started (the cause in the
  // detail), kIo when the pipes or the job cannot be made.
  static base::Result<WindowsChild> Start(const WindowsChildLaunch& launch);

  WindowsChild(WindowsChild&& other) noexcept;
  WindowsChild& operator=(WindowsChild&& other) noexcept;
  ~WindowsChild();

  unsigned long pid() const { return pid_; }

  // Writes all of `bytes` to the child's descriptor 3; false when the pipe is closed.
  bool Write(std::string_view bytes);
  // Reads what the child wrote to its descriptor 4 up to and without the next NUL, the
  // end of a DevTools message. Waits for it; fails with kNetwork when the pipe closes.
  base::Result<std::string> ReadMessage();
  // Closes this side's writing end: the child reads the end of its input.
  void CloseWriting();

  // Waits up to `wait` for the child to end by itself; true when it has.
  bool WaitForEnd(std::chrono::milliseconds wait);
  // Ends the job (the child and its children) at once. Idempotent.
  void Terminate();

 private:
  WindowsChild() = default;
  void Close();

  void* process_ = nullptr;
  void* job_ = nullptr;
  void* to_child_ = nullptr;
  void* from_child_ = nullptr;
  unsigned long pid_ = 0;
  std::string pending_;  // read past the last message's NUL
};

// The command line of `program` with `args`, each quoted as the C runtime's argument
// parser reads it back unchanged.
std::wstring WindowsCommandLine(const std::wstring& program,
                                const std::vector<std::wstring>& args);

// Microsoft Edge, else Google Chrome: their install folders (the machine's and the
// user's) and the App Paths keys of the registry (the user's, then the machine's); the
// first that names an existing file. Empty when there is none.
std::wstring FindWindowsBrowser();

}  // namespace browser
