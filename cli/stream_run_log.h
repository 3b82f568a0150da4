// cli/stream_run_log.h: the run log written to a stream, for velmar-harvest's stdout.
#pragma once

#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

#include "base/run_log.h"

namespace cli {

// Writes each text to a stream, converted by `to_display` when given (a legacy run's
// log is GBK, which a terminal shows as UTF-8), with its CR LF turned into "\n" and a
// "\n" behind it. ClearLog writes nothing: what a stream has shown stays shown.
class StreamRunLog : public base::RunLog {
 public:
  using Converter = std::function<std::string(std::string_view)>;
  StreamRunLog(std::ostream& out, Converter to_display);
  void AppendLog(std::string_view text) override;
  void ClearLog() override {}

 private:
  std::mutex mutex_;
  std::ostream& out_;
  Converter to_display_;
};

}  // namespace cli
