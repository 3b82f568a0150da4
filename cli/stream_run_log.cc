#include "cli/stream_run_log.h"

#include <utility>

namespace cli {

StreamRunLog::StreamRunLog(std::ostream& out, Converter to_display)
    : out_(out), to_display_(std::move(to_display)) {}

void StreamRunLog::AppendLog(std::string_view text) {
  std::string shown = to_display_ ? to_display_(text) : std::string(text);
  std::string lines;
  lines.reserve(shown.size() + 1);
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == '\r' && i + 1 < shown.size() && shown[i + 1] == '\n') continue;
    lines += shown[i] == '\r' ? '\n' : shown[i];
  }
  lines += '\n';
  // One write under the lock, flushed, so a text from one thread is never cut by another.
  std::lock_guard lock(mutex_);
  out_ << lines << std::flush;
}

}  // namespace cli
