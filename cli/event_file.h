// cli/event_file.h: the file that --events names, opened and written so that it can
// never hold up a run: a FIFO that no process reads is refused at once rather than
// waited for, and a write that a stalled reader keeps waiting can be called off.
// EventStream writes through it; tests stand in for it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace cli {

class EventFile {
 public:
  virtual ~EventFile() = default;
  // Writes all of `bytes`, waiting while a reader (of a FIFO, say) is slow. Fails with
  // kIo naming the cause ("No space left on device", a reader that went away, or
  // "abandoned" once Abort was called). One thread at a time.
  virtual base::Result<void> Write(std::string_view bytes) = 0;
  // Makes a Write that waits, now or later, fail soon. Any thread.
  virtual void Abort() = 0;
};

// Opens `path` (as the engine's paths are) for writing, emptied or created. Never
// waits: a FIFO without a reader fails at once with kIo, "no process reads it", as
// does every path that cannot be opened, its cause in the detail.
base::Result<std::unique_ptr<EventFile>> OpenEventFile(const std::string& path);

// The process's standard output ("--events -"), as a descriptor of its own, so that
// the stream's end leaves standard output open. It is left blocking, as other
// programs share it: a write waits for room in steps that Abort can end. Fails with
// kIo when standard output is closed.
base::Result<std::unique_ptr<EventFile>> OpenStandardOutputEvents();

}  // namespace cli
