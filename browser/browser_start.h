// browser/browser_start.h: starting the browser program behind BrowserPageSource, one
// file per system: which program, its profile folder, its process and the pipe its
// DevTools protocol runs over. What is said over the pipe is the same everywhere.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "browser/browser_page_source.h"
#include "browser/devtools_pipe.h"

namespace browser {

// The started browser's process; the destructor ends it and everything it started, and
// removes what was made for it alone. One thread at a time.
class BrowserProcess {
 public:
  virtual ~BrowserProcess() = default;
  virtual int pid() const = 0;
  // Waits up to `wait` for it to end by itself; true when it has.
  virtual bool WaitForEnd(std::chrono::milliseconds wait) = 0;
  // Ends it at once (after a short grace where the system has one). Idempotent.
  virtual void Terminate() = 0;
};

struct StartedBrowser {
  std::unique_ptr<BrowserProcess> process;
  std::unique_ptr<DevtoolsPipe> pipe;
  std::string program;  // for messages
  std::string profile;  // its profile folder, for messages
};

// Starts the browser `options` ask for. Fails with kUnsupported and sets *availability
// to kNotInstalled when no program is found, or kCannotRunSafely when it may not be run
// here; other failures (kIo, kUnsupported) leave *availability alone.
base::Result<StartedBrowser> StartBrowser(const BrowserOptions& options,
                                          Availability* availability);

// The command line every browser gets after its program: the debugging pipe, headless
// unless visible, nothing reached of its own accord, `profile` as its data folder, the
// extra switches, a blank first page.
std::vector<std::string> BrowserArguments(const BrowserOptions& options,
                                          const std::string& profile);

}  // namespace browser
