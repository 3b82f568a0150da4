// browser/devtools_pipe.h: the bytes under a DevTools connection: NUL-ended messages to
// and from a browser's debugging pipe, over whatever the system hands the browser (a
// socket on Linux, two anonymous pipes on Windows). One file per system makes them.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace browser {

// Write is called by one thread at a time, ReadMessage by another (the connection's
// reader); CloseWriting and Interrupt by any, also while a Write is under way.
class DevtoolsPipe {
 public:
  virtual ~DevtoolsPipe() = default;

  // Writes all of `bytes`. Fails with kNetwork, the cause in the detail, when the pipe
  // is closed or breaks; never raises a signal.
  virtual base::Result<void> Write(std::string_view bytes) = 0;
  // The next message, without its NUL; waits for it. Fails with kNetwork when the
  // browser's side closes (it ended or crashed) or the pipe breaks.
  virtual base::Result<std::string> ReadMessage() = 0;
  // Ends this side's writing: the browser reads the end of its input.
  virtual void CloseWriting() = 0;
  // Makes a ReadMessage waiting on another thread fail now, and every later one.
  virtual void Interrupt() = 0;
};

}  // namespace browser
